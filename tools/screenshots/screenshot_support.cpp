/*
 * Waits, grabs and writes the pictures, and finds, opens and scrolls what they show. A screen's
 * file loads its window with showWindow() and wraps it in Pictures, whose calls go through save(),
 * which settles, checks the texts, grabs the window and writes the PNG. The name suffix and the
 * language are process-wide state, so they must be set before the first picture or screen that
 * depends on them. Waiting is in real time on the running event loop, apart from any manual clock
 * a screen uses.
 */
#include "screenshot_support.h"

#include "app/modules/home/controllers/home_controller.h"
#include "app/routes/controller_registry.h"
#include "app/routes/router.h"
#include "app/shell/main_window.h"
#include "app/shell/shell_ui.h"
#include "text_check.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QTextStream>
#include <QTimer>

namespace screenshots
{
// Long enough for transitions and the dialog's fade-in to finish.
constexpr int kSettleMs = 600;

namespace
{
QString &nameSuffix()
{
    static QString suffix;
    return suffix;
}

// Returns a reference to the pointer so that the setter can assign through it. The object stays
// the caller's and must outlive its use here.
AppLanguage *&languageService()
{
    static AppLanguage *service = nullptr;
    return service;
}
} // namespace

void setNameSuffix(const QString &suffix) { nameSuffix() = suffix; }

void setLanguage(AppLanguage *language) { languageService() = language; }

AppLanguage *language() { return languageService(); }

void useDarkPalette()
{
    // Roles not set below keep the application's default colours. Without a colour group,
    // setColor() covers active, inactive and disabled alike.
    QPalette palette;
    const QColor window(0x30, 0x30, 0x30);
    const QColor base(0x1E, 0x1E, 0x1E);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::ButtonText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, Qt::white);
    palette.setColor(QPalette::PlaceholderText, QColor(0xB0, 0xB0, 0xB0));
    palette.setColor(QPalette::Highlight, QColor(0x21, 0x96, 0xF3));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    QGuiApplication::setPalette(palette);
}

void settle()
{
    QEventLoop loop;
    QTimer::singleShot(kSettleMs, &loop, &QEventLoop::quit);
    loop.exec();
}

bool save(QQuickWindow &window, const QDir &out, const QString &name)
{
    // Settling comes first so that the text check and the grabbed image see the same finished
    // state. The result covers only the writing of the image, not what the check finds.
    settle();
    TextCheck::inspect(window, name);
    const QImage image = window.grabWindow();
    const QString file = out.filePath(name + nameSuffix() + QStringLiteral(".png"));
    const bool saved = !image.isNull() && image.save(file);
    QTextStream(stdout) << (saved ? "wrote " : "FAILED ") << file << '\n';
    return saved;
}

// Closes whatever dialog is open, as a dismissal would.
void closeDialog(AppDialogs &dialogs)
{
    const int id = dialogs.current().id;
    // An id of zero or less counts as no open dialog, so calling this with nothing open does
    // nothing.
    if (id > 0) {
        dialogs.closed(id);
    }
}

// The callable is taken by value so that it and its captures live in this coroutine's frame until
// the dialog's task ends. The choice is dropped.
QCoro::Task<> showDialog(std::function<QCoro::Task<AppDialogs::Choice>()> open) { (void)co_await open(); }

// Searches depth first along the visual children, starting with root itself, and returns the first
// match. A null root gives null.
QQuickItem *itemNamed(QQuickItem *root, const QString &name)
{
    if (!root || root->objectName() == name) {
        return root;
    }
    const auto children = root->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = itemNamed(child, name)) {
            return found;
        }
    }
    return nullptr;
}

QQuickWindow *showWindow(ShellUi &ui)
{
    QQuickWindow *window = ui.load(QStringLiteral(KELMAR_BUNDLE_DIR));
    if (!window) {
        return nullptr;
    }
    window->resize(mainwindow::kWidth, mainwindow::kHeight);
    window->setFlags(Qt::Window | Qt::FramelessWindowHint);
    window->show();
    return window;
}

HomeController *showHomeTab(ShellUi &ui, int page)
{
    ui.router().replaceAll(Router::kHome);
    settle();
    // Looked up only after settling, so that the new route has had time to create its controller.
    auto *home = ui.controllers().find<HomeController>();
    if (home) {
        home->changePage(page);
        settle();
    }
    return home;
}

void scrollTo(QQuickWindow &window, const QString &name, bool toEnd)
{
    QQuickItem *scroll = itemNamed(window.contentItem(), name);
    auto *flickable = scroll ? scroll->property("contentItem").value<QQuickItem *>() : nullptr;
    if (!flickable) {
        return;
    }
    // Content 900 high in a view of 600 ends at 300. Content of 400 would give -200, which is
    // raised to 0 below.
    const qreal end = flickable->property("contentHeight").toReal() - flickable->height();
    flickable->setProperty("contentY", toEnd ? std::max<qreal>(0, end) : 0.0);
}

Pictures::Pictures(QQuickWindow &window, const QDir &out)
    : m_window(window)
    , m_out(out)
{
}

// save() stands left of the && so that a picture is still written after an earlier one failed,
// while the failure stays recorded.
void Pictures::operator()(const QString &name) { m_allWritten = save(m_window, m_out, name) && m_allWritten; }

} // namespace screenshots
