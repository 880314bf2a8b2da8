#include "screenshot_support.h"

#include <QEventLoop>
#include <QImage>
#include <QTextStream>
#include <QTimer>

namespace screenshots
{
// Long enough for transitions and the dialog's fade-in to finish.
constexpr int kSettleMs = 600;

void settle()
{
    QEventLoop loop;
    QTimer::singleShot(kSettleMs, &loop, &QEventLoop::quit);
    loop.exec();
}

bool save(QQuickWindow &window, const QDir &out, const QString &name)
{
    settle();
    const QImage image = window.grabWindow();
    const QString file = out.filePath(name + QStringLiteral(".png"));
    const bool saved = !image.isNull() && image.save(file);
    QTextStream(stdout) << (saved ? "wrote " : "FAILED ") << file << '\n';
    return saved;
}

// Closes whatever dialog is open, as a dismissal would.
void closeDialog(AppDialogs &dialogs)
{
    const int id = dialogs.current().value(QStringLiteral("id")).toInt();
    if (id > 0) {
        dialogs.closed(id);
    }
}

QCoro::Task<> showDialog(std::function<QCoro::Task<AppDialogs::Choice>()> open) { (void)co_await open(); }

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

} // namespace screenshots
