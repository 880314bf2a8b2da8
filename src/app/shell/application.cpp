#include "application.h"

#include "app/base/clock.h"
#include "app/base/console.h"
#include "app/core/app_logger.h"
#include "app/core/instance_lock.h"
#include "app/core/path_manager.h"
#include "app/core/tray_manager_wrapper.h"
#include "app/core/window_ext_manager.h"
#include "app/modules/dashboard/bindings/dashboard_binding.h"
#include "app/platform/engine_host.h"
#include "app/platform/fatal_message.h"
#include "app/routes/router.h"
#include "app/shell/main_window.h"
#include "app_window_listener.h"
#include "shell_ui.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickWindow>

Application::Application(const AppServices &services, ApplicationOptions options)
    : m_initializer(services, options.exit, options.launch)
    , m_options(std::move(options))
    , m_ui(std::make_unique<ShellUi>(services.logger, Clock::system(), m_options.screens))
{
}

Application::~Application() = default;

void Application::endWithMessage(const QString &logged, const QString &text)
{
    consoleLine(logged);
    // A terminate request while the message shows ends the start the same way.
    m_initializer.services().windowExtManager.setOnShouldTerminate(
        [this] { m_initializer.exitWithFailure(kFatalExitCode); });
    // The box may outlive the application object on the way out.
    const auto closed = [self = QPointer<Application>(this)] {
        if (self) {
            self->m_initializer.exitWithFailure(kFatalExitCode);
        }
    };
    const QString title
        = QCoreApplication::translate("Application", "%1 无法启动").arg(QString::fromUtf8(mainwindow::kTitle));
    if (m_options.showFatalMessage) {
        m_options.showFatalMessage(title, text, closed);
        return;
    }
    // The event loop goes on while it shows, so that the terminate request above is heard.
    fatalmessage::show(title, text, closed);
}

void Application::onSceneGraphError(const QString &message)
{
    AppLogger &logger = m_initializer.services().logger;
    // On the console too: the next start begins with fresh log files.
    consoleLine(QStringLiteral("图形渲染初始化失败: %1").arg(message));
    logger.error(QStringLiteral("图形渲染初始化失败: %1").arg(message));
    if (m_options.launch.softwareRenderer) {
        // The software renderer needs no graphics stack; a start that fails with it as well
        // has nothing left to fall back to.
        m_initializer.requestExit();
        return;
    }
    logger.info(QStringLiteral("将以软件渲染重新启动应用程序"));
    m_initializer.restartAfterShutdown({ QString::fromLatin1(LaunchArguments::kSoftwareRenderer) });
    m_initializer.requestExit();
}

QCoro::Task<> Application::start()
{
    QPointer<Application> self(this);
    const AppServices &services = m_initializer.services();
    // Installed first: a terminate request during start-up waits until start-up is through.
    services.windowExtManager.setOnShouldTerminate([this] { m_initializer.requestExit(); });

    co_await m_initializer.initialize();
    if (!self) {
        co_return;
    }
    const QString dataDirectory = QDir::toNativeSeparators(services.pathManager.basePath());
    if (const QString failure = m_initializer.instanceLockFailure(); !failure.isEmpty()) {
        const char *const message = QT_TRANSLATE_NOOP("Application",
            "无法使用数据目录 %1。\n\n%2\n\n请确认当前用户可以写入该目录（它不应属于管理员或其他用户，"
            "也不应在只读位置），或把程序放到自己的文件夹后再启动。");
        endWithMessage(QString::fromUtf8(message).arg(dataDirectory, failure),
            QCoreApplication::translate("Application", message).arg(dataDirectory, failure));
        co_return;
    }
    if (m_initializer.anotherInstanceHolds()) {
        // No window, no hooks, no shutdown sequence: the running program keeps all of it.
        const bool shown = co_await m_initializer.handOverToHolder();
        if (self && !shown) {
            const char *const message = QT_TRANSLATE_NOOP("Application",
                "数据目录 %1 正被另一个运行中的程序使用（可能是其他用户启动的），"
                "它没有响应显示窗口的请求。\n\n请先结束那个程序，或把本程序放到自己的文件夹后再启动。");
            endWithMessage(QString::fromUtf8(message).arg(dataDirectory),
                QCoreApplication::translate("Application", message).arg(dataDirectory));
        }
        co_return;
    }
    if (m_options.launch.softwareRenderer) {
        services.logger.info(QStringLiteral("上次启动时图形渲染初始化失败，本次使用软件渲染"));
    }
    if (m_options.engineHost) {
        m_options.engineHost->start();
    }
    connect(&services.trayManager, &TrayManagerWrapper::exitRequested, this, [this] { m_initializer.requestExit(); });

    registerDashboardController(m_ui->context());
    QQuickWindow *window = m_ui->load(services.pathManager.assetDirectory());
    if (window) {
        // Any other window the program opens takes the same icon.
        QGuiApplication::setWindowIcon(window->icon());
        // Connected before the window shows: with no receiver Qt shows its own message and aborts.
        connect(window, &QQuickWindow::sceneGraphError, this,
            [this](QQuickWindow::SceneGraphError, const QString &message) { onSceneGraphError(message); });
        m_ui->router().replaceAll(Router::kInitialRoute);
        if (m_options.launch.startMinimized) {
            services.logger.info(QStringLiteral("随系统启动: 在托盘中运行，不显示窗口"));
        }
        mainwindow::prepareAndShow(*window, !m_options.launch.startMinimized);
        if (m_options.engineHost) {
            m_options.engineHost->setNativeWindow(reinterpret_cast<void *>(window->winId()));
        }
        m_windowListener = std::make_unique<AppWindowListener>(
            *window, [&services] { return services.trayManager.isInitialized(); });
        services.trayManager.setWindow(window);
        if (InstanceLock *lock = m_initializer.instanceLock()) {
            // A second launch (a double click on the shortcut while the window sits in the
            // tray) brings this window back instead of starting a second program.
            connect(lock, &InstanceLock::showRequested, this, [&services] { services.trayManager.showWindow(); });
        }
    } else {
        services.logger.error(QStringLiteral("主窗口加载失败"));
    }

    services.windowExtManager.setOnTaskbarCreated([&services] {
        consoleLine(QStringLiteral("任务栏被重建，正在恢复状态..."));
        services.trayManager.initialize();
    });
    qApp->installEventFilter(new AltF4Filter([this] { m_initializer.requestExit(); }, this));
#ifdef Q_OS_WIN
    static AltF4NativeFilter nativeAltF4([this] { m_initializer.requestExit(); });
    qApp->installNativeEventFilter(&nativeAltF4);
#endif
    m_initializer.startupFinished();
}
