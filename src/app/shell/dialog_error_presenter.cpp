/*
 * Turns a plain error call into a detached coroutine that opens the dialog, so the caller returns
 * without waiting for the user.
 */
#include "dialog_error_presenter.h"

#include "app/base/async.h"
#include "app/widgets/app_dialogs.h"

namespace
{
// The strings are taken by value because the coroutine still needs them after the caller's
// references are gone.
QCoro::Task<> showAndForget(AppDialogs &dialogs, QString title, QString message, QString confirmText)
{
    AppDialogs::Action nothingToRun;
    (void)co_await dialogs.showError(
        std::move(message), std::move(title), std::move(confirmText), std::move(nothingToRun));
}
} // namespace

DialogErrorPresenter::DialogErrorPresenter(AppDialogs &dialogs)
    : m_dialogs(dialogs)
{
}

void DialogErrorPresenter::showError(const QString &title, const QString &message, const QString &confirmText)
{
    async::startDetached(showAndForget(m_dialogs, title, message, confirmText), QStringLiteral("显示错误对话框失败"));
}
