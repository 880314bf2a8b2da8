#include "app/base/async.h"
#include "app/core/installer_command.h"
#include "app/core/launch_arguments.h"
#include "app/network/error_handler_service.h"
#include "app/platform/engine_host.h"
#include "app/shell/application.h"
#include "app/shell/dialog_error_presenter.h"
#include "app/shell/service_root.h"
#include "app/shell/shell_ui.h"

#if defined(Q_OS_WIN)
#include <QGuiApplication>
#else
#include <QApplication>
#endif
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSGRendererInterface>

int main(int argc, char *argv[])
{
    if (const LaunchArguments launch = LaunchArguments::parse(argc, argv); launch.isInstallerCommand()) {
        // The installer waits on these runs: no window, so no window system and no UI engine.
        QCoreApplication application(argc, argv);
        return InstallerCommand::exec(launch);
    }
#ifdef Q_OS_WIN
    // Qt 6.4 follows the system's dark or light setting on Windows, and its changes, only when
    // asked: window frames and palette.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "windows:darkmode=2");
    }
#endif
    // Qt's tray icon on Linux is made of widgets, so the program is a widget application there;
    // on Windows the shell's own icon needs none, and the program does without the library.
#if defined(Q_OS_WIN)
    QGuiApplication qtApplication(argc, argv);
#else
    QApplication qtApplication(argc, argv);
#endif
    QCoreApplication::setApplicationVersion(QStringLiteral(KELMAR_VERSION));
    qtApplication.setQuitOnLastWindowClosed(false);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    // The launcher the package installs (kelmar.desktop): Wayland compositors and task bars match
    // the window to it, its name and its icon, by this.
    QGuiApplication::setDesktopFileName(QStringLiteral("kelmar"));

    ApplicationOptions options;
    options.launch = LaunchArguments::parse(QCoreApplication::arguments());
    if (options.launch.softwareRenderer) {
        // Before the first window: the graphics stack could not draw it the last time.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    }

    // Every service, built in start-up order; they go, in the reverse order, after the
    // application object below and before the Qt application above.
    ServiceRoot root;
    const AppServices services = root.appServices();
    const ScreenServices screens = root.screenServices();
    options.engineHost = &EngineHost::getInstance();
    options.screens = &screens;
    // The exit paths reach it from anywhere while the event loop runs.
    auto application = std::make_unique<Application>(services, options);
    DialogErrorPresenter errorPresenter(application->ui().dialogs());
    ErrorHandlerService::getInstance().setPresenter(errorPresenter);

    async::startDetached(application->start(), QStringLiteral("应用程序启动失败"));
    const int exitCode = qtApplication.exec();

    // The window and the QML engine go while the application object still exists. With the
    // threaded render loop the render thread belongs to the window, and a window left to the
    // end of the process outlives the application that thread needs.
    ErrorHandlerService::getInstance().resetPresenter();
    EngineHost::getInstance().setNativeWindow(nullptr);
    application.reset();
    return exitCode;
}
