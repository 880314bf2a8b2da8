#include "app_dialogs.h"

#include "app/core/app_logger.h"
#include <QCoreApplication>

namespace
{
const char *const kDefaultConfirmText = QT_TRANSLATE_NOOP("AppDialogs", "确定");
const char *const kManualRestartText = QT_TRANSLATE_NOOP("AppDialogs", "手动重启");

QString translated(const char *text) { return QCoreApplication::translate("AppDialogs", text); }

ShownDialog dialog(const QString &kind, const QString &title, const QString &message)
{
    ShownDialog shown;
    shown.kind = kind;
    shown.title = title;
    shown.message = message;
    shown.dismissible = true;
    return shown;
}
} // namespace

AppDialogs::AppDialogs(AppLogger &logger, QObject *parent)
    : QObject(parent)
    , m_logger(logger)
{
}

QCoro::Task<AppDialogs::Choice> AppDialogs::showError(
    QString message, QString title, QString confirmText, Action onConfirm)
{
    ShownDialog shown = dialog(QStringLiteral("error"), title, message);
    shown.confirmText = confirmText.isEmpty() ? translated(kDefaultConfirmText) : confirmText;
    Action noCancel;
    co_return co_await present(std::move(shown), std::move(onConfirm), std::move(noCancel));
}

QCoro::Task<AppDialogs::Choice> AppDialogs::showBlockingError(
    QString message, QString title, QString confirmText, Action onConfirm)
{
    ShownDialog shown = dialog(QStringLiteral("error"), title, message);
    shown.confirmText = confirmText.isEmpty() ? translated(kDefaultConfirmText) : confirmText;
    shown.dismissible = false;
    Action noCancel;
    co_return co_await present(std::move(shown), std::move(onConfirm), std::move(noCancel));
}

QCoro::Task<AppDialogs::Choice> AppDialogs::showConfirmation(
    QString cancelText, QString confirmText, QString message, Action onCancel, Action onConfirm, QString title)
{
    ShownDialog shown = dialog(QStringLiteral("confirmation"), title, message);
    shown.cancellable = true;
    shown.cancelText = cancelText;
    shown.confirmText = confirmText;
    co_return co_await present(std::move(shown), std::move(onConfirm), std::move(onCancel));
}

QCoro::Task<AppDialogs::Choice> AppDialogs::showConfirmDialog(
    QString cancelText, QString message, Action onCancel, Action onConfirm, QString title)
{
    co_return co_await showConfirmation(std::move(cancelText), translated(kManualRestartText), std::move(message),
        std::move(onCancel), std::move(onConfirm), std::move(title));
}

QCoro::Task<AppDialogs::Choice> AppDialogs::showUpdateDialog(
    bool forced, Action onUpdate, QString releaseNotes, QString latestVersion)
{
    ShownDialog shown
        = dialog(QStringLiteral("update"), QCoreApplication::translate("AppDialogs", "发现新版本"), QString());
    shown.forced = forced;
    shown.dismissible = !forced;
    shown.latestVersion = latestVersion;
    shown.releaseNotes = releaseNotes;
    shown.confirmText = QCoreApplication::translate("AppDialogs", "立即更新");
    if (!forced) {
        shown.cancellable = true;
        shown.cancelText = QCoreApplication::translate("AppDialogs", "稍后更新");
    }
    Action noCancel;
    co_return co_await present(std::move(shown), std::move(onUpdate), std::move(noCancel));
}

QCoro::Task<AppDialogs::Choice> AppDialogs::present(ShownDialog shown, Action onConfirm, Action onCancel)
{
    Request request;
    request.id = m_nextId++;
    shown.id = request.id;
    request.shown = std::move(shown);
    request.onConfirm = std::move(onConfirm);
    request.onCancel = std::move(onCancel);
    // A copy that shares the slot: the request itself moves into the queue.
    Completion<Choice> result = request.result;
    m_waiting.push_back(std::move(request));
    if (!m_current) {
        showNext();
    }
    co_return co_await result;
}

// Call only while m_current is empty, since it overwrites it. With nothing waiting it emits no
// signal.
void AppDialogs::showNext()
{
    if (m_waiting.empty()) {
        return;
    }
    m_current = std::move(m_waiting.front());
    m_waiting.pop_front();
    Q_EMIT currentChanged();
}

ShownDialog AppDialogs::current() const { return m_current ? m_current->shown : ShownDialog(); }

// Records the press without running anything. An unknown choice leaves the earlier value, which
// starts as dismissed.
void AppDialogs::choose(int id, const QString &choice)
{
    if (!m_current || m_current->id != id) {
        return;
    }
    if (choice == QLatin1String("confirm")) {
        m_current->choice = Choice::confirmed;
    } else if (choice == QLatin1String("cancel")) {
        m_current->choice = Choice::cancelled;
    }
}

void AppDialogs::closed(int id)
{
    if (!m_current || m_current->id != id) {
        return;
    }
    // Moved out first because the action or the resumed caller may put a new request into
    // m_current.
    Request done = std::move(*m_current);
    m_current.reset();
    Q_EMIT currentChanged();
    // The dialog is gone before its action runs: an action may open the next dialog.
    if (done.choice == Choice::confirmed) {
        run(done.onConfirm, QStringLiteral("确认"));
    } else if (done.choice == Choice::cancelled) {
        run(done.onCancel, QStringLiteral("取消"));
    }
    done.result.complete(done.choice);
    // If the action or the resumed caller opened a dialog, present has already shown the front of
    // the queue, and a second showNext would overwrite it.
    if (!m_current) {
        showNext();
    }
}

// A throwing std::exception is logged here, so closed still completes the result and shows the
// next dialog.
void AppDialogs::run(const Action &action, const QString &what)
{
    if (!action) {
        return;
    }
    try {
        action();
    } catch (const std::exception &error) {
        m_logger.error(QStringLiteral("对话框%1操作失败: %2").arg(what, QString::fromUtf8(error.what())));
    }
}
