// kelmar-screenshots [--dark] [--lang zh_TW|en [--check]] <output directory>
//
// Shows each screen and dialog of the app shell in the real window, at the window's real
// size, and writes <screen>-<state>.png for each; with --dark, in the dark palette a system in
// dark mode hands the program, as <screen>-<state>-dark.png; with --lang, in that translation, as
// <screen>-<state>-<language>.png (Simplified Chinese, the source, without it). --check also
// fails the run on any text on screen or in the accessibility tree that still reads in the source
// language, and on any Text cut short. The screens run on their own: no core and no account
// service are needed to draw them.
#include "app/adapter/node_adapter.h"
#include "app/base/async.h"
#include "app/base/clock.h"
#include "app/core/app_config_manager.h"
#include "app/core/app_logger.h"
#include "app/core/clash_manager.h"
#include "app/core/clash_service.h"
#include "app/core/config_generator.h"
#include "app/core/core_defaults_file.h"
#include "app/core/password_manager.h"
#include "app/core/path_manager.h"
#include "app/core/service_tasks/manager/service_task_manager.h"
#include "app/core/service_tasks/types/live_task_services.h"
#include "app/i18n/app_language.h"
#include "app/modules/auth/controllers/auth_controller.h"
#include "app/modules/home/controllers/home_controller.h"
#include "app/modules/welcome/controllers/welcome_controller.h"
#include "app/network/error_dialog_presenter.h"
#include "app/network/error_handler_service.h"
#include "app/network/http_client.h"
#include "app/platform/linux/xdg_autostart_entry.h"
#include "app/routes/controller_registry.h"
#include "app/routes/router.h"
#include "app/routes/screen_services.h"
#include "app/services/api_service.h"
#include "app/shell/main_window.h"
#include "app/shell/shell_ui.h"
#include "app/utils/directory_opener.h"
#include "app/utils/port_utils.h"
#include "app/utils/process_manager.h"
#include "app/utils/proxy_manager.h"
#include "app/utils/shared_preferences_util.h"
#include "app/utils/url_launcher.h"
#include "app/widgets/app_dialogs.h"
#include "app/widgets/notification_service.h"
#include "packages/proxy/proxy_platform.h"
#include "screenshot_support.h"
#include "text_check.h"

#include <QApplication>
#include <QDir>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTextStream>

#include <functional>
#include <vector>

using namespace screenshots;

namespace
{
// Real time, except that the screens' pauses last until the tool lets them end: each status
// of the welcome screen stays up for its picture.
class SteppedClock final : public Clock
{
public:
    [[nodiscard]] QDateTime now() const override { return QDateTime::currentDateTime(); }
    // The requested duration is ignored: a pause ends only through releaseAll, however short it
    // was meant to be.
    QCoro::Task<> sleep(std::chrono::milliseconds) override
    {
        Completion<bool> step;
        // The list holds a copy that shares its state with the local one, so completing the copy
        // resumes this coroutine.
        m_waiting.push_back(step);
        (void)co_await step;
    }
    void releaseAll()
    {
        // The list is taken out before anything is completed. A resumed coroutine may sleep again
        // and push to m_waiting, which would break a loop over the member itself. Such new pauses
        // stay for the next call, so one release moves each screen on by one pause.
        auto waiting = std::exchange(m_waiting, {});
        for (auto &step : waiting) {
            step.complete(true);
        }
    }

private:
    std::vector<Completion<bool>> m_waiting;
};

class NoSystemProxy final : public ProxyPlatform
{
public:
    QCoro::Task<std::optional<bool>> startProxy(int, QStringList) override { co_return true; }
    QCoro::Task<std::optional<bool>> stopProxy(std::optional<PreviousProxy>) override { co_return true; }
};

// The data directory is never opened from the tool.
class NoFileManager final : public DirectoryOpener
{
public:
    [[nodiscard]] QString commandLine(const QString &path) const override { return QStringLiteral("explorer ") + path; }
    // Answers at once and starts no process. The command line above is only text.
    QCoro::Task<int> open(QString) override { co_return 1; }
};

class NoLinks final : public UrlLauncher
{
protected:
    // Tells the caller that the link was opened, though no browser is started.
    bool open(const QUrl &) override { return true; }
};

// Fills the client's address list with a single address, so whichever entry a request uses, it
// ends at the same silent server.
QStringList eightTimes(const QString &url)
{
    QStringList list;
    for (int i = 0; i < 8; ++i) {
        list.append(url);
    }
    return list;
}

// The screens' back end on private files: an account service that never answers, and a
// core manager whose core is never started.
struct BackEnd {
    QTemporaryDir dir;
    SteppedClock clock;
    AppLogger logger { clock };
    PathManager paths { dir.path() };
    SharedPreferencesUtil preferences { dir.filePath(QStringLiteral("prefs.ini")),
        std::make_unique<OwnerOnlyFileProtector>(), logger };
    AppConfigManager config { paths, logger, preferences, clock };
    LoggingErrorDialogPresenter presenter { logger };
    ErrorHandlerService errors { presenter, logger, clock };
    SilentServer accountServer;
    HttpClient client { eightTimes(accountServer.url()), preferences, errors, logger, clock };
    ApiService api { client, preferences, config, logger };
    ProcessManager processes { logger, dir.filePath(QStringLiteral("core.pid")) };
    ClashService service { logger, paths, processes, clock };
    ConfigGenerator generator { paths, logger,
        [this] { return std::optional(dir.filePath(QStringLiteral("support"))); } };
    NodeAdapter adapter { logger };
    ClashManager manager { service, config, generator, adapter, paths, logger, clock, CoreDefaults::builtIn() };
    ServiceTaskManager tasks { logger, clock };
    NoSystemProxy proxyPlatform;
    ProxyManager proxy { proxyPlatform, logger };
    LiveCoreManager liveCore { manager };
    LiveCoreChannel liveChannel { service };
    LiveSystemProxy liveProxy { proxy };
    LiveAccount account { api };
    PortUtils ports { logger, clock };
    NoLinks links;
    PasswordManager passwords { preferences, logger };
    NoFileManager directories;
    // Never the user's own autostart directory.
    XdgAutostartEntry autostart { dir.filePath(QStringLiteral("autostart")), QStringLiteral("/opt/kelmar/kelmar") };
    ScreenServices screens { logger, clock, paths, config, preferences, api, service, manager, tasks,
        TaskServices { liveCore, liveChannel, liveProxy, account, config, clock, logger }, proxy, &ports, &errors,
        &links, &passwords, &directories, &autostart };
};

// Presses a form's submit, as its button does.
void submit(QQuickWindow &window, const char *viewName)
{
    // If the view is not in the window, nothing is pressed and the next picture shows the screen
    // unchanged.
    if (QQuickItem *view = itemNamed(window.contentItem(), QString::fromLatin1(viewName))) {
        QMetaObject::invokeMethod(view, "submit");
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QStringList arguments = QApplication::arguments().mid(1);
    QString suffix;
    if (arguments.removeAll(QStringLiteral("--dark")) > 0) {
        useDarkPalette();
        suffix += QStringLiteral("-dark");
    }
    const bool check = arguments.removeAll(QStringLiteral("--check")) > 0;
    QString languageName = AppLanguage::kSimplified;
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--lang")); at >= 0 && at + 1 < arguments.size()) {
        languageName = arguments.at(at + 1);
        arguments.remove(at, 2);
    }
    if (languageName != AppLanguage::kSimplified && languageName != AppLanguage::kTraditional
        && languageName != AppLanguage::kEnglish) {
        QTextStream(stderr) << "unknown language " << languageName << ": zh_CN, zh_TW or en\n";
        return 2;
    }
    // The language is the one asked for, never the machine's.
    AppLanguage language(nullptr, QLocale(languageName));
    setLanguage(&language);
    if (languageName != AppLanguage::kSimplified) {
        suffix += QLatin1Char('-') + languageName;
        if (check
            && !TextCheck::start(languageName,
                QStringLiteral(KELMAR_SOURCE_DIR "/src/app/i18n/translations/kelmar_%1.ts").arg(languageName))) {
            return 2;
        }
    }
    setNameSuffix(suffix);
    const QDir out(arguments.isEmpty() ? QStringLiteral("screenshots") : arguments.first());
    QDir().mkpath(out.absolutePath());

    BackEnd backEnd;
    backEnd.screens.language = &language;
    backEnd.paths.initialize();
    backEnd.config.initialize();
    AppLogger &logger = backEnd.logger;
    ShellUi ui(logger, Clock::system(), &backEnd.screens);
    QQuickWindow *window = showWindow(ui);
    if (!window) {
        QTextStream(stderr) << "the window could not be loaded\n";
        return 1;
    }

    AppDialogs &dialogs = ui.dialogs();
    const AppDialogs::Action none;
    Pictures shot(*window, out);
    const auto dialogShot = [&](const char *name, std::function<QCoro::Task<AppDialogs::Choice>()> open) {
        async::startDetached(showDialog(std::move(open)), QStringLiteral("截图对话框失败"));
        shot(name);
        closeDialog(dialogs);
        settle();
    };

    // The welcome screen's statuses, one picture each, until it hands over to the login screen.
    ui.router().replaceAll(Router::kWelcome);
    QStringList statuses;
    for (int step = 0; step < 8 && ui.router().currentRoute() == Router::kWelcome; ++step) {
        settle();
        auto *welcome = ui.controllers().find<WelcomeController>();
        const QString status = welcome ? welcome->statusText() : QString();
        if (!status.isEmpty() && !statuses.contains(status)) {
            statuses.append(status);
            shot(QStringLiteral("welcome-status-%1").arg(statuses.size()).toLatin1().constData());
        }
        backEnd.clock.releaseAll();
    }

    ui.router().replaceAll(Router::kLogin);
    shot("login-empty");
    submit(*window, "loginView");
    shot("login-validation-errors");
    auto *auth = ui.controllers().find<AuthController>();
    ui.router().replaceAll(Router::kLogin);
    auth = ui.controllers().find<AuthController>();
    auth->setLoginEmail(QStringLiteral("demo@kelmar.invalid"));
    auth->setLoginPassword(QStringLiteral("screenshot-password"));
    auth->setRememberMe(true);
    shot("login-filled");
    submit(*window, "loginView");
    shot("login-busy");

    ui.router().replaceAll(Router::kLogin);
    ui.router().push(Router::kRegister);
    shot("register-empty");
    auth = ui.controllers().find<AuthController>();
    auth->setRegisterEmail(QStringLiteral("new-user"));
    auth->setRegisterPassword(QStringLiteral("12345"));
    auth->setRegisterConfirmPassword(QStringLiteral(" 12345"));
    submit(*window, "registerView");
    shot("register-validation-errors");
    backEnd.clock.releaseAll();

    ui.router().replaceAll(Router::kHome);
    auto *home = ui.controllers().find<HomeController>();
    shot("home-dashboard-initialising");
    // Let the dashboard's start-up pauses pass: it settles on the stopped state.
    for (int step = 0; step < 6; ++step) {
        backEnd.clock.releaseAll();
        settle();
    }
    shot("home-dashboard-tab");
    home->changePage(1);
    shot("home-connections-tab");
    home->changePage(2);
    shot("home-settings-tab");
    home->changePage(0);

    // The dialogs with texts the program shows, in the words of the parts that show them.
    const auto tr = [](const char *context, const char *text) { return QCoreApplication::translate(context, text); };
    dialogShot("dialog-error", [&] {
        return dialogs.showError(tr("ErrorHandlerService", "无法连接到服务器，请检查网络连接或稍后再试"),
            tr("ErrorHandlerService", "网络连接错误"), tr("ErrorHandlerService", "知道了"), none);
    });
    dialogShot("dialog-confirmation", [&] {
        return dialogs.showConfirmation(tr("SettingsController", "取消"), tr("AppDialogs", "确定"),
            tr("SettingsController", "确定要退出登录吗？"), none, none, tr("SettingsView", "退出登录"));
    });
    dialogShot("dialog-confirm-restart", [&] {
        return dialogs.showConfirmDialog(tr("DashboardController", "取消"),
            tr("DashboardController",
                "检测到代理内核未启动或进程意外退出。\n\n可能原因：\n• 进程被手动结束\n• 系统资源不足\n• "
                "防火墙阻止运行\n• 应用权限不足\n\n请选择手动重启内核以恢复服务。"),
            none, none, tr("DashboardController", "内核未启动"));
    });
    // Release notes are the account server's, shown as it wrote them.
    const QString notes = QStringLiteral("1. 修复了若干问题\n2. 提升连接稳定性\n3. 优化界面显示");
    TextCheck::userData(notes.split(QLatin1Char('\n')));
    dialogShot(
        "dialog-update-forced", [&] { return dialogs.showUpdateDialog(true, none, notes, QStringLiteral("2.1.0")); });
    dialogShot("dialog-update-optional",
        [&] { return dialogs.showUpdateDialog(false, none, notes, QStringLiteral("2.1.0")); });

    NotificationService::Notification error;
    error.title = tr("NodesController", "错误");
    error.message = tr("NodesController", "获取节点列表失败，请重试");
    error.backgroundColor = QStringLiteral("#F44336");
    ui.notifications().show(error);
    shot("notification-error");
    window->hide();

    bool ok = shot.allWritten();
    ok = dashboardStates(out) && ok;
    ok = nodesStates(out) && ok;
    ok = connectionsStates(out) && ok;
    ok = settingsStates(out) && ok;
    ok = logsStates(out) && ok;
    ok = iconStates(out) && ok;

    if (TextCheck::active()) {
        ok = TextCheck::report() && ok;
    }
    return ok ? 0 : 1;
}
