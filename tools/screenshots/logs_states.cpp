// The log viewer in its states, over a real logger writing real files on the manual clock: a
// log as a session with its start, its requests and a failed core start leaves it, narrowed,
// with lines selected while scrolled up, an empty file and a file gone.
#include "app/core/app_logger.h"
#include "app/modules/logs/controllers/logs_controller.h"
#include "app/routes/controller_registry.h"
#include "app/routes/router.h"
#include "app/shell/shell_ui.h"
#include "app/utils/directory_opener.h"
#include "manual_clock.h"
#include "screenshot_support.h"
#include "text_check.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>
#include <QQuickItem>
#include <QTemporaryDir>

#include <algorithm>

using namespace screenshots;

namespace
{
// No file manager is started from the tool.
class NoFileManager final : public DirectoryOpener
{
public:
    [[nodiscard]] QString commandLine(const QString &path) const override { return QStringLiteral("explorer ") + path; }
    QCoro::Task<int> open(QString) override { co_return 0; }
};

// What the log files hold, and the search typed into the viewer: shown as written in every
// language.
void registerFileContents()
{
    TextCheck::userData({ QStringLiteral("应用启动"), QStringLiteral("版本: 0.1.0"),
        QStringLiteral("系统: Linux Debian GNU/Linux 12 (bookworm)"),
        QStringLiteral("基础路径: /home/user/.local/share/kelmar/data"), QStringLiteral("端口 10090 可用"),
        QStringLiteral("使用保存的 API 服务器: http://127.0.0.1:8383"),
        QStringLiteral("请求: GET http://127.0.0.1:8383/api/client/v4/userinfo?with_subscription=1&lang=zh-CN"),
        QStringLiteral("请求超时，正在切换到下一个服务器: http://127.0.0.1:8384"),
        QStringLiteral("节点列表已更新: 24 个节点"), QStringLiteral("正在启动代理内核"),
        QStringLiteral("代理内核启动失败"), QStringLiteral("退出码 1"),
        QStringLiteral("代理内核未运行，120 秒后可再次重启"), QStringLiteral("系统代理已关闭"),
        QStringLiteral("新写入的一行"), QStringLiteral("内核") });
}

void writeSession(AppLogger &logger, ManualClock &clock)
{
    registerFileContents();
    const auto step = [&clock](int ms) { clock.advance(std::chrono::milliseconds(ms)); };
    for (int round = 0; round < 6; ++round) {
        logger.info(QStringLiteral("应用启动"));
        step(12);
        logger.info(QStringLiteral("版本: 0.1.0"));
        logger.info(QStringLiteral("系统: Linux Debian GNU/Linux 12 (bookworm)"));
        logger.info(QStringLiteral("基础路径: /home/user/.local/share/kelmar/data"));
        step(140);
        logger.debug(QStringLiteral("端口 10090 可用"));
        logger.info(QStringLiteral("使用保存的 API 服务器: http://127.0.0.1:8383"));
        step(380);
        logger.info(
            QStringLiteral("请求: GET http://127.0.0.1:8383/api/client/v4/userinfo?with_subscription=1&lang=zh-CN"));
        step(95);
        logger.warning(QStringLiteral("请求超时，正在切换到下一个服务器: http://127.0.0.1:8384"));
        step(1200);
        logger.info(QStringLiteral("节点列表已更新: 24 个节点"));
        logger.info(QStringLiteral("正在启动代理内核"));
        step(600);
        logger.error(QStringLiteral("代理内核启动失败"), QStringLiteral("退出码 1"),
            QStringLiteral("    at ClashService::startup (clash_service.cpp:212)\n"
                           "    at ClashManager::restart (clash_manager.cpp:477)"));
        step(2000);
        logger.warning(QStringLiteral("代理内核未运行，120 秒后可再次重启"));
        logger.info(QStringLiteral("系统代理已关闭"));
        step(30000);
    }
}

// Lets the viewer's reads come back and the list lay them out.
void waitForReads(LogsController &controller)
{
    for (int i = 0; i < 200 && (controller.reading() || controller.fileState() == LogsController::FileState::Loading);
         ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    settle();
}
} // namespace

bool logsStates(const QDir &out)
{
    QTemporaryDir dir;
    ManualClock clock;
    AppLogger logger { clock };
    logger.initialize(dir.filePath(QStringLiteral("logs")));
    logger.setMinLogLevel(LogLevel::debug);
    writeSession(logger, clock);
    NoFileManager opener;

    ShellUi ui(logger, clock);
    LogsController *controller = nullptr;
    ui.controllers().lazyPut<LogsController>([&]() -> LogsController * {
        controller = new LogsController(LogsServices { logger, opener, ui.notifications(), clock });
        return controller;
    });
    QQuickWindow *window = showWindow(ui);
    if (!window) {
        return false;
    }
    Pictures shot(*window, out);
    const auto poll = [&] {
        clock.advance(LogsController::kPollPeriod);
        waitForReads(*controller);
    };

    ui.router().replaceAll(Router::kHome);
    ui.router().push(Router::kLogs);
    settle();
    if (!controller) {
        return false;
    }
    waitForReads(*controller);
    shot("logs-viewer");

    LogFilterModel &shown = *controller->shownLines();
    shown.setLevelChoice(2);
    shown.setSearchText(QStringLiteral("内核"));
    settle();
    shot("logs-viewer-filtered");
    shown.setSearchText(QString());
    shown.setLevelChoice(0);
    settle();

    // Scrolled up by hand, three lines selected; the button back to the newest line shows.
    QQuickItem *list = itemNamed(window->contentItem(), QStringLiteral("logList"));
    QQuickItem *view = itemNamed(window->contentItem(), QStringLiteral("logsView"));
    if (list && view) {
        const int last = shown.rowCount() - 1;
        QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, last - 30), Q_ARG(int, 1));
        view->setProperty("following", false);
        LogSelection &selection = *controller->selection();
        selection.pick(last - 36);
        selection.pick(last - 34, LogSelection::Mode::Extend);
        list->setProperty("currentIndex", last - 34);
        list->forceActiveFocus();
        logger.info(QStringLiteral("新写入的一行"));
        poll();
        shot("logs-viewer-selection");
    }

    // The "helper" log, which this session left empty, and then the app log removed.
    const auto &types = controller->types();
    controller->setTypeIndex(static_cast<int>(std::find(types.begin(), types.end(), LogType::helper) - types.begin()));
    waitForReads(*controller);
    shot("logs-empty");
    controller->setTypeIndex(0);
    waitForReads(*controller);
    QFile::remove(logger.logFile(LogType::app).value_or(QString()));
    poll();
    shot("logs-missing");
    window->hide();
    return shot.allWritten();
}
