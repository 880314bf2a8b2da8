#include "error_handler_service.h"

#include "app/base/clock.h"
#include "app/base/single_instance.h"
#include "app/core/app_logger.h"
#include "app/network/http_exception.h"
#include "error_dialog_presenter.h"

#include <QCoreApplication>
#include <QTimer>

LoggingErrorDialogPresenter::LoggingErrorDialogPresenter(AppLogger &logger)
    : m_logger(logger)
{
}

void LoggingErrorDialogPresenter::showError(const QString &title, const QString &message, const QString &confirmText)
{
    m_logger.warningLog(QStringLiteral("错误对话框: %1 - %2 [%3]").arg(title, message, confirmText), LogType::app);
}

ErrorHandlerService::ErrorHandlerService(
    ErrorDialogPresenter &presenter, AppLogger &logger, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_presenter(&presenter)
    , m_initialPresenter(&presenter)
    , m_logger(logger)
    , m_clock(clock)
{
}

ErrorHandlerService &ErrorHandlerService::getInstance() { return SingleInstance<ErrorHandlerService>::get(); }

void ErrorHandlerService::handleHttpError(const HttpException &error)
{
    m_logger.errorLog(QStringLiteral("网络请求错误"), LogType::app, error.toString(), std::nullopt);
    if (!_shouldShowErrorDialog()) {
        m_logger.infoLog(QStringLiteral("忽略短时间内的重复错误提示"), LogType::app);
        return;
    }
    m_lastShown = m_clock.now();
    // After the current frame: the failing request's own screen updates land first.
    QTimer::singleShot(0, this, [this] { _showNetworkErrorDialog(); });
}

void ErrorHandlerService::_showNetworkErrorDialog()
{
    m_presenter->showError(QCoreApplication::translate("ErrorHandlerService", "网络连接错误"),
        QCoreApplication::translate("ErrorHandlerService", "无法连接到服务器，请检查网络连接或稍后再试"),
        QCoreApplication::translate("ErrorHandlerService", "知道了"));
}

bool ErrorHandlerService::_shouldShowErrorDialog() const
{
    if (!m_lastShown) {
        return true;
    }
    return m_lastShown->msecsTo(m_clock.now()) > kSuppressionInterval.count();
}
