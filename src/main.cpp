#include "app/core/app_initializer.h"
#include "app/core/app_logger.h"
#include "app/core/async.h"
#include "app/core/console.h"
#include "app/core/tray_manager_wrapper.h"
#include "app/core/window_ext_manager.h"
#include "app/platform/engine_host.h"
#include "app/shell/main_window.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>

namespace
{
// The process-wide references the exit hooks use.
AppInitializer *appInitializer = nullptr;

void exitThroughShutdown()
{
    async::startDetached(appInitializer->shutdownAndExit(), QStringLiteral("应用程序退出失败"));
}

QCoro::Task<> start(QQmlApplicationEngine &engine)
{
    // A terminate request during start-up is kept and honoured once start-up is through, so
    // that the shutdown sequence never runs alongside the steps that build what it tears down.
    static bool terminateRequested = false;
    appInitializer->services().windowExtManager.setOnShouldTerminate([] { terminateRequested = true; });

    co_await appInitializer->initialize();
    EngineHost::getInstance().start();

    const AppServices &services = appInitializer->services();
    QObject::connect(&services.trayManager, &TrayManagerWrapper::exitRequested, &services.trayManager,
        [] { exitThroughShutdown(); });

    QQuickWindow *window = mainwindow::load(engine);
    if (window) {
        mainwindow::prepareAndShow(*window);
        EngineHost::getInstance().setNativeWindow(reinterpret_cast<void *>(window->winId()));
    } else {
        services.logger.error(QStringLiteral("主窗口加载失败"));
    }

    services.windowExtManager.setOnShouldTerminate([] { exitThroughShutdown(); });
    if (terminateRequested) {
        exitThroughShutdown();
    }
    services.windowExtManager.setOnTaskbarCreated([&services] {
        consoleLine(QStringLiteral("任务栏被重建，正在恢复状态..."));
        services.trayManager.initialize();
    });
    qApp->installEventFilter(new AltF4Filter([] { exitThroughShutdown(); }, qApp));
}
} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    application.setQuitOnLastWindowClosed(false);
    QQuickStyle::setStyle(QStringLiteral("Material"));

    appInitializer = new AppInitializer(AppServices::fromRegistry());

    QQmlApplicationEngine engine;
    async::startDetached(start(engine), QStringLiteral("应用程序启动失败"));
    return application.exec();
}
