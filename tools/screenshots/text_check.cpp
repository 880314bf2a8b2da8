#include "text_check.h"

#include "accessibility_tree.h"

#include <QFile>
#include <QQuickItem>
#include <QTextStream>
#include <QXmlStreamReader>

#include <algorithm>

namespace screenshots
{
namespace
{
struct State {
    bool active = false;
    bool english = false;
    QSet<uint> simplifiedOnly;
    QStringList data;
    QStringList found;
};

State &state()
{
    static State s;
    return s;
}

bool chinese(uint c)
{
    return (c >= 0x3000 && c <= 0x303F) || (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF)
        || (c >= 0xFF00 && c <= 0xFFEF);
}

// The characters of the catalogue's source texts that none of its translations uses.
bool readCatalogue(const QString &path, QSet<uint> &simplifiedOnly)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    QSet<uint> source;
    QSet<uint> translated;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        const bool isSource = xml.name() == u"source";
        if (!isSource && xml.name() != u"translation") {
            continue;
        }
        for (const uint c : xml.readElementText().toUcs4()) {
            (isSource ? source : translated).insert(c);
        }
    }
    for (const uint c : std::as_const(source)) {
        if (chinese(c) && !translated.contains(c)) {
            simplifiedOnly.insert(c);
        }
    }
    return !xml.hasError() && !simplifiedOnly.isEmpty();
}

QString withoutData(QString text)
{
    for (const QString &data : state().data) {
        text.remove(data);
    }
    return text;
}

// What is left of `text` once the data it shows is taken out, when that still reads in the
// source language.
bool untranslated(const QString &text)
{
    const State &s = state();
    const QList<uint> characters = withoutData(text).toUcs4();
    return std::any_of(characters.begin(), characters.end(),
        [&s](uint c) { return s.english ? chinese(c) : s.simplifiedOnly.contains(c); });
}

void note(const QString &picture, const QString &what, const QString &text, const QObject *item)
{
    const QString name = item && !item->objectName().isEmpty() ? item->objectName() : QStringLiteral("no objectName");
    const QString line = QStringLiteral("%1: %2 \"%3\" (%4)").arg(picture, what, text, name);
    if (!state().found.contains(line)) {
        state().found.append(line);
    }
}

// Where a Text draws its glyphs within itself: its content's width, placed as it is aligned.
QRectF drawn(const QQuickItem &text)
{
    const qreal width = text.property("contentWidth").toReal();
    const int alignment = text.property("effectiveHorizontalAlignment").toInt();
    qreal left = 0;
    if (alignment == Qt::AlignHCenter) {
        left = (text.width() - width) / 2;
    } else if (alignment == Qt::AlignRight) {
        left = text.width() - width;
    }
    return { left, 0, width, text.height() };
}

void inspectTexts(QQuickItem *item, const QString &picture, qreal windowWidth)
{
    if (!item || !item->isVisible() || item->opacity() <= 0) {
        return;
    }
    if (item->inherits("QQuickText")) {
        const QString text = item->property("text").toString();
        // A long name of the user's is cut short in every language.
        if (item->property("truncated").toBool() && !withoutData(text).trimmed().isEmpty()) {
            note(picture, QStringLiteral("truncated text"), text, item);
        }
        // Neither wrapped nor elided, wider than its box: it runs over what lies beside it.
        const bool wraps = item->property("wrapMode").toInt() != 0;
        const bool elides = item->property("elide").toInt() != 0;
        if (!wraps && !elides && item->implicitWidth() > item->width() + 1 && !withoutData(text).trimmed().isEmpty()) {
            note(picture, QStringLiteral("overflowing text"), text, item);
        }
        // Wider than the item that holds it: a row or a shape too narrow for it.
        QQuickItem *holder = item->parentItem();
        if (holder && holder->width() > 0 && !holder->inherits("QQuickFlickable")
            && !(holder->parentItem() && holder->parentItem()->inherits("QQuickFlickable"))) {
            const QRectF inHolder = item->mapRectToItem(holder, drawn(*item));
            if ((inHolder.left() < -1 || inHolder.right() > holder->width() + 1)
                && !withoutData(text).trimmed().isEmpty()) {
                note(picture, QStringLiteral("text wider than what holds it"), text, item);
            }
        }
        // Pushed past the window's edge by a row too wide for it.
        const QRectF box = item->mapRectToScene(drawn(*item));
        if ((box.left() < -1 || box.right() > windowWidth + 1) && !withoutData(text).trimmed().isEmpty()) {
            note(picture, QStringLiteral("text past the window's edge"), text, item);
        }
        if (untranslated(text)) {
            note(picture, QStringLiteral("untranslated text"), text, item);
        }
    }
    if (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit")) {
        // A field that only shows a value (a combo box's choice): cut at its edge, or left in the
        // source language.
        const QString value = item->property("text").toString();
        const bool shows = item->property("readOnly").toBool() || !item->isEnabled();
        if (shows && item->property("contentWidth").toReal() > item->width() + 1
            && !withoutData(value).trimmed().isEmpty()) {
            note(picture, QStringLiteral("value cut short"), value, item);
        }
        if (shows && untranslated(value)) {
            note(picture, QStringLiteral("untranslated value"), value, item);
        }
        const QString placeholder = item->property("placeholderText").toString();
        if (untranslated(placeholder)) {
            note(picture, QStringLiteral("untranslated placeholder"), placeholder, item);
        }
    }
    const auto children = item->childItems();
    for (QQuickItem *child : children) {
        inspectTexts(child, picture, windowWidth);
    }
}
} // namespace

bool TextCheck::start(const QString &language, const QString &catalogue)
{
    State &s = state();
    s.english = language == u"en";
    if (!s.english && !readCatalogue(catalogue, s.simplifiedOnly)) {
        QTextStream(stderr) << "cannot read the catalogue " << catalogue << '\n';
        return false;
    }
    s.active = true;
    return true;
}

bool TextCheck::active() { return state().active; }

void TextCheck::userData(const QStringList &texts)
{
    State &s = state();
    for (const QString &text : texts) {
        // A name that begins with a region flag may be drawn as the flag's image and the rest.
        const QString afterFlag = text.section(QLatin1Char(' '), 1);
        for (const QString &shown : { text, !text.isEmpty() && text.at(0).isHighSurrogate() ? afterFlag : QString() }) {
            if (!shown.isEmpty() && !s.data.contains(shown)) {
                s.data.append(shown);
            }
        }
    }
    // The longest first: a name that holds another is taken out whole.
    std::sort(s.data.begin(), s.data.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
}

void TextCheck::inspect(QQuickWindow &window, const QString &picture)
{
    if (!active()) {
        return;
    }
    for (const a11y::Node &node : a11y::tree(window)) {
        if (!node.shown) {
            continue;
        }
        if (untranslated(node.name)) {
            note(picture, QStringLiteral("accessible name"), node.name, node.item);
        }
        if (untranslated(node.description)) {
            note(picture, QStringLiteral("accessible description"), node.description, node.item);
        }
    }
    inspectTexts(window.contentItem(), picture, window.width());
}

bool TextCheck::report()
{
    const State &s = state();
    QTextStream out(stdout);
    for (const QString &line : s.found) {
        out << "FOUND " << line << '\n';
    }
    out << (s.found.isEmpty() ? "every text translated, none cut short\n" : "texts to fix: ");
    if (!s.found.isEmpty()) {
        out << s.found.size() << '\n';
    }
    return s.found.isEmpty();
}
} // namespace screenshots
