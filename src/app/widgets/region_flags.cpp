#include "region_flags.h"

#include "app/base/qml_singleton.h"

#include <QFile>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QTextLayout>

#include <optional>

namespace
{
constexpr char32_t kRegionalA = 0x1F1E6;
constexpr char32_t kRegionalZ = 0x1F1FF;
// A regional-indicator letter is outside the BMP: two UTF-16 units each.
constexpr qsizetype kFlagLength = 4;
const QString kImageFolder = QStringLiteral(":/Kelmar/Widgets/flags/");

std::optional<QChar> regionalLetter(QStringView text, qsizetype at)
{
    if (text.size() < at + 2 || !text[at].isHighSurrogate() || !text[at + 1].isLowSurrogate()) {
        return std::nullopt;
    }
    const char32_t code = QChar::surrogateToUcs4(text[at], text[at + 1]);
    if (code < kRegionalA || code > kRegionalZ) {
        return std::nullopt;
    }
    return QChar(u'a' + static_cast<char16_t>(code - kRegionalA));
}
} // namespace

namespace regionflag
{
QString leadingRegion(QStringView text)
{
    const auto first = regionalLetter(text, 0);
    const auto second = regionalLetter(text, 2);
    if (!first || !second) {
        return {};
    }
    const QChar letters[] = { *first, *second };
    return QString(letters, 2);
}

QString afterLeadingFlag(QStringView text)
{
    if (leadingRegion(text).isEmpty()) {
        return text.toString();
    }
    qsizetype start = kFlagLength;
    while (start < text.size() && text[start].isSpace()) {
        ++start;
    }
    return text.mid(start).toString();
}

bool fontJoinsFlags(const QFont &font)
{
    QTextLayout layout(QStringLiteral("\U0001F1ED\U0001F1F0"), font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    qsizetype glyphs = 0;
    for (const QGlyphRun &run : layout.glyphRuns()) {
        glyphs += run.glyphIndexes().size();
    }
    return glyphs == 1;
}
} // namespace regionflag

RegionFlags::RegionFlags(QObject *parent)
    : QObject(parent)
{
}

RegionFlags *RegionFlags::create(QQmlEngine *engine, QJSEngine *) { return QmlSingleton<RegionFlags>::create(engine); }

bool RegionFlags::systemFontsDrawFlags()
{
#ifdef Q_OS_WIN
    return false;
#else
    return regionflag::fontJoinsFlags(QGuiApplication::font());
#endif
}

bool RegionFlags::systemDrawsFlags() const
{
    if (!m_systemDrawsFlags) {
        m_systemDrawsFlags = systemFontsDrawFlags();
    }
    return *m_systemDrawsFlags;
}

void RegionFlags::setSystemDrawsFlags(bool draws)
{
    if (draws != m_systemDrawsFlags) {
        m_systemDrawsFlags = draws;
        Q_EMIT systemDrawsFlagsChanged();
    }
}

QString RegionFlags::imageFor(const QString &name) const
{
    const QString region = regionflag::leadingRegion(name);
    if (region.isEmpty()) {
        return {};
    }
    const QString file = kImageFolder + region + QStringLiteral(".png");
    return QFile::exists(file) ? QStringLiteral("qrc") + file : QString();
}

QString RegionFlags::withoutFlag(const QString &name) { return regionflag::afterLeadingFlag(name); }
