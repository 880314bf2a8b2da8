/*
 * Boots the Qt application: it collects the services and screens, passes them to one Application,
 * points the error handler at that application's dialogs, then launches start() detached and
 * enters the event loop.
 */
#include "app/core/async.h"
#include "app/platform/engine_host.h"
#include "app/routes/screen_services.h"
#include "app/services/error_handler_service.h"
#include "app/shell/application.h"
#include "app/shell/dialog_error_presenter.h"
#include "app/shell/shell_ui.h"

#include <QApplication>
#include <QQuickStyle>

int main(int argc, char *argv[])
{
    QApplication qtApplication(argc, argv);
    // Closing the last window must not end the process; the loop runs until something quits it
    // explicitly.
    qtApplication.setQuitOnLastWindowClosed(false);
    QQuickStyle::setStyle(QStringLiteral("Material"));

    const AppServices services = AppServices::fromRegistry();
    // Static because options carries only its address, while the Application is never deleted.
    static const ScreenServices screens = ScreenServices::fromRegistry();
    ApplicationOptions options;
    options.engineHost = &EngineHost::getInstance();
    options.screens = &screens;
    // Lives until the process ends: the exit paths reach it from anywhere.
    auto *application = new Application(services, options);
    static DialogErrorPresenter errorPresenter(application->ui().dialogs());
    ErrorHandlerService::getInstance().setPresenter(errorPresenter);

    async::startDetached(application->start(), QStringLiteral("应用程序启动失败"));
    return qtApplication.exec();
}
