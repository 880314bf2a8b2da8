#include "app/modules/welcome/controllers/welcome_controller.h"
#include "screen_harness.h"

#include <QHostAddress>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace
{
// A start-up whose account client fails to get ready the first time it is asked.
class FailingOnceWelcome final : public WelcomeController
{
public:
    using WelcomeController::WelcomeController;
    // Counts the failing call too, so one failure followed by one successful retry reads 2.
    int calls = 0;

protected:
    // Being a coroutine, it keeps the exception in its task and rethrows it where the caller
    // awaits it. From the second call on it hands over to the real preparation.
    QCoro::Task<> initializeApi() override
    {
        ++calls;
        if (calls == 1) {
            throw std::runtime_error("preference store unavailable");
        }
        co_await WelcomeController::initializeApi();
    }
};

// The port stays taken for as long as the returned server lives, so a caller that wants it blocked
// must keep the pointer. Null means the port could not be bound on the loopback address.
std::unique_ptr<QTcpServer> occupy(int port)
{
    auto server = std::make_unique<QTcpServer>();
    if (!server->listen(QHostAddress(QHostAddress::LocalHost), static_cast<quint16>(port))) {
        return nullptr;
    }
    return server;
}

// The probing server is a temporary that dies with this expression, which releases the port again
// before the answer is used.
bool isFree(int port) { return occupy(port) != nullptr; }

// Finds `count` consecutive free ports and answers the lowest, or -1 when there is no such block
// below 60000. Blocks are tried side by side: for 3 ports, 21000 to 21002, then 21003 to 21005.
// Nothing is reserved, so the ports are only known to have been free when probed.
int freeBlock(int count, int from = 21000)
{
    for (int base = from; base + count < 60000; base += count) {
        bool free = true;
        for (int port = base; port < base + count && free; ++port) {
            free = isFree(port);
        }
        if (free) {
            return base;
        }
    }
    return -1;
}

struct Welcome : ::testing::Test {
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // sandbox or a configuration.
        ASSERT_TRUE(h.sandbox.startError().isEmpty()) << h.sandbox.startError().toStdString();
        ASSERT_TRUE(h.account.config.initialize());
        h.router.replaceAll(Router::kWelcome);
    }
    // Hands out references into the harness, so a controller built from them must not outlive the
    // fixture; the tests keep theirs as locals.
    WelcomeController::Services services()
    {
        return { h.router, h.dialogs, h.account.logger, h.clock, h.account.config, h.account.api, h.account.preferences,
            h.ports, h.account.errors, h.launcher };
    }
    // Takes the ports as mixed, HTTP, SOCKS; std::nullopt stores a port as absent. The rest of the
    // configuration is kept because the current model is copied first.
    void setPorts(std::optional<int> mixed, std::optional<int> http, std::optional<int> socks)
    {
        AppConfigModel model = h.account.config.config();
        model.mixedPort = mixed;
        model.port = http;
        model.socksPort = socks;
        ASSERT_TRUE(h.account.config.updateConfig(model));
    }
    [[nodiscard]] bool logged(const QString &text) const { return h.account.logged(LogType::app, text); }
    // Runs the sequence until the background fetches are done.
    void runToEnd(WelcomeController &controller)
    {
        // Success and failure of the system configuration fetch each log their own line, so the
        // sum grows whichever way it ends.
        const auto ends = [this] {
            return h.account.loggedCount(LogType::app, QStringLiteral("系统配置已保存到AppConfigManager"))
                + h.account.loggedCount(LogType::app, QStringLiteral("获取系统配置失败"));
        };
        // Taken before the start, so that lines logged by an earlier run in the same test do not
        // end the wait at once.
        const int before = ends();
        controller.start();
        ASSERT_TRUE(quick::waitUntil([&] { return ends() > before; }, 15000));
    }

    ScreenHarness h;
};

TEST(WelcomeVersions, OnlyALaterMajorMinorOrPatchIsNewer)
{
    struct Case {
        const char *latest;
        bool newer;
    };
    for (const Case &c : { Case { "v2.2.4", true }, Case { "2.2.3", false }, Case { "v2.2.3", false },
             Case { "2.2", false }, Case { "2.2.3.9", false }, Case { "3", true }, Case { "2.x.9", false },
             Case { "", false }, Case { "2.10.0", true }, Case { "v1.9.9", false } }) {
        EXPECT_EQ(WelcomeController::_isVersionNewer(QString::fromUtf8(c.latest)), c.newer) << c.latest;
    }
}

TEST_F(Welcome, UpdateRepliesDecideWhetherAndHowTheDialogShows)
{
    struct Case {
        const char *name;
        Json version; // served as the reply's data
        bool dialog;
        bool forced;
    };
    const std::vector<Case> cases {
        { "optional", Json { { "appversion", "v2.3.0" }, { "appdownload", "http://127.0.0.1:1/dl" } }, true, false },
        { "forced", Json { { "appversion", "3.0.0" }, { "appdown", "http://127.0.0.1:1/dl" }, { "versionupdate", 1 } },
            true, true },
        { "versionupdate 2",
            Json { { "appversion", "3.0.0" }, { "appdown", "http://127.0.0.1:1/dl" }, { "versionupdate", 2 } }, true,
            false },
        { "no download field", Json { { "appversion", "9.0.0" }, { "appmsg", "x" } }, false, false },
        { "same version", Json { { "appversion", "2.2.3" }, { "appdownload", "http://127.0.0.1:1/dl" } }, false,
            false },
    };
    for (const Case &c : cases) {
        h.seen.clear();
        h.sandbox.clearFaults();
        h.sandbox.addFault(Json { { "path", "/api/client/v3/version" },
            { "body", Json { { "ret", 1 }, { "msg", "ok" }, { "data", c.version } } }, { "times", 1 } });
        h.router.replaceAll(Router::kWelcome);
        WelcomeController controller(services());
        runToEnd(controller);
        const auto updates = std::count_if(h.seen.begin(), h.seen.end(),
            [](const ShownDialog &shown) { return shown.kind == QStringLiteral("update"); });
        EXPECT_EQ(updates, c.dialog ? 1 : 0) << c.name;
        if (c.dialog && !h.seen.isEmpty()) {
            EXPECT_EQ(h.seen.first().forced, c.forced) << c.name;
            EXPECT_EQ(h.seen.first().releaseNotes, QStringLiteral("优化用户体验和修复已知问题")) << c.name;
        }
    }
    // "立即更新" opened the download link through the launcher each time.
    EXPECT_EQ(h.launcher.launched.size(), 3);
}

TEST_F(Welcome, FreeConfiguredPortsAreKeptWithoutASearch)
{
    const int base = freeBlock(3);
    ASSERT_GT(base, 0);
    // Already in the order a search would give: for a base of 21000, HTTP 21000, SOCKS 21001 and
    // mixed 21002.
    setPorts(base + 2, base, base + 1);
    WelcomeController controller(services());
    runTask(controller._detectAndSetupPorts());
    const AppConfigModel &config = h.account.config.config();
    EXPECT_EQ(config.mixedPort, base + 2);
    EXPECT_EQ(config.port, base);
    EXPECT_EQ(config.socksPort, base + 1);
    EXPECT_TRUE(logged(QStringLiteral("配置的端口都可用，直接使用这些端口")));
    EXPECT_FALSE(logged(QStringLiteral("查找 3 个")));
    EXPECT_EQ(controller.portAttempts(), 0);
}

TEST_F(Welcome, ATakenMixedPortMovesAllThreeToTheFirstFreeRunFrom7890)
{
    const int base = freeBlock(3);
    ASSERT_GT(base, 0);
    // Must stay alive until the check has run, or the mixed port would be free again.
    auto holder = occupy(base + 2);
    ASSERT_NE(holder, nullptr);
    setPorts(base + 2, base, base + 1);
    // What this machine has free from 7890, found independently of the code under test.
    int run = 7890;
    // Slides by one port, unlike freeBlock, since the first run may begin anywhere. If only 7891
    // is taken, 7890 and 7891 fail as starts and the run is 7892 to 7894.
    while (!(isFree(run) && isFree(run + 1) && isFree(run + 2))) {
        ++run;
    }
    WelcomeController controller(services());
    runTask(controller._detectAndSetupPorts());
    const AppConfigModel &config = h.account.config.config();
    EXPECT_EQ(config.port, run) << "HTTP lowest";
    EXPECT_EQ(config.socksPort, run + 1);
    EXPECT_EQ(config.mixedPort, run + 2) << "mixed highest";
    EXPECT_TRUE(logged(QStringLiteral("配置的混合端口 %1 已被占用").arg(base + 2)));
    EXPECT_TRUE(logged(QStringLiteral("需要更新端口配置")));
    EXPECT_EQ(controller.portAttempts(), 0);
}

TEST_F(Welcome, AnAbsentSocksPortWithATakenMixedPortNeedsInitialising)
{
    const int base = freeBlock(2);
    ASSERT_GT(base, 0);
    auto holder = occupy(base + 1);
    ASSERT_NE(holder, nullptr);
    setPorts(base + 1, base, std::nullopt);
    WelcomeController controller(services());
    runTask(controller._detectAndSetupPorts());
    EXPECT_TRUE(
        logged(QStringLiteral("当前端口配置 - 混合端口: %1, HTTP端口: %2, SOCKS5端口: null").arg(base + 1).arg(base)));
    // A missing port selects the initialise message, although the taken mixed port alone would
    // have meant an update.
    EXPECT_TRUE(logged(QStringLiteral("需要初始化端口配置")));
    const AppConfigModel &config = h.account.config.config();
    ASSERT_TRUE(config.socksPort && config.mixedPort && config.port);
    EXPECT_NE(*config.mixedPort, base + 1);
}

TEST_F(Welcome, AStoredTokenWithoutALoginRecordGoesHomeAndFetchesNodes)
{
    runTask(h.account.api.login(AccountSandbox::kDemoEmail, AccountSandbox::kDemoPassword));
    // Leaves the stored token but drops the login record and the nodes, so both can only be back
    // at the end if this run restored them.
    h.account.config.clearLoginInfo();
    h.account.config.clearNodeList();
    WelcomeController controller(services());
    QStringList statuses;
    // Connected after construction, so the initial text is not among those collected.
    QObject::connect(&controller, &WelcomeController::statusTextChanged, &controller,
        [&] { statuses.append(controller.statusText()); });
    controller.start();
    // The node list is fetched after the route has changed, so its success line, not the home
    // route, marks the end.
    ASSERT_TRUE(quick::waitUntil([&] { return logged(QStringLiteral("成功获取节点列表")); }, 15000));
    EXPECT_EQ(h.router.stack(), QStringList { Router::kHome });
    EXPECT_TRUE(h.account.config.isLoggedIn());
    EXPECT_TRUE(logged(QStringLiteral("已将token同步到AppConfigManager")));
    EXPECT_FALSE(h.account.config.nodeList().empty());
    EXPECT_EQ(statuses,
        (QStringList { QStringLiteral("正在检测可用端口..."), QStringLiteral("正在连接服务器..."),
            QStringLiteral("正在检查更新..."), QStringLiteral("正在验证登录状态..."),
            QStringLiteral("正在获取配置信息..."), QStringLiteral("正在获取节点列表...") }));
    EXPECT_EQ(std::count(h.clock.sleeps().begin(), h.clock.sleeps().end(), WelcomeController::kStepPause), 6);
}

// A server on the way answers the version and the node list with replies nested 200,000
// deep: each request fails with a line that says why, and the start carries on to the home
// screen.
TEST_F(Welcome, RepliesNestedTooDeepFailTheirRequestAndTheStartGoesOn)
{
    runTask(h.account.api.login(AccountSandbox::kDemoEmail, AccountSandbox::kDemoPassword));
    // Built as raw text, with the nesting placed in `ret` for the version reply and in `data` for
    // the node list.
    const std::string deep = std::string(200'000, '[') + std::string(200'000, ']');
    h.sandbox.addFault(Json { { "path", "/api/client/v3/version" }, { "body", R"({"ret":)" + deep + "}" } });
    h.sandbox.addFault(Json { { "path", "/api/client/v4/nodes" }, { "body", R"({"ret":1,"data":)" + deep + "}" } });
    WelcomeController controller(services());
    controller.start();
    ASSERT_TRUE(quick::waitUntil([&] { return logged(QStringLiteral("获取节点列表失败")); }, 15000));
    EXPECT_EQ(h.router.stack(), QStringList { Router::kHome });
    EXPECT_TRUE(logged(QStringLiteral("获取更新版本信息失败")));
    // One line for each of the two refused replies.
    EXPECT_EQ(h.account.loggedCount(LogType::http, QStringLiteral("请求错误: 响应无效: JSON 嵌套超过 64 层")), 2);
    EXPECT_EQ(h.sandbox.hits(QStringLiteral("/api/client/v4/nodes")), 1) << "a refused reply is not retried";
}

TEST_F(Welcome, WithoutATokenTheLoginScreenShowsAndTheSystemConfigurationArrives)
{
    WelcomeController controller(services());
    runToEnd(controller);
    EXPECT_EQ(h.router.stack(), QStringList { Router::kLogin });
    // runToEnd returns once the system configuration is settled; this line may come later and
    // needs its own wait.
    ASSERT_TRUE(quick::waitUntil([&] { return logged(QStringLiteral("用户未登录，跳过需要认证的API调用")); }));
    ASSERT_TRUE(h.account.config.getSysConfig().has_value());
    EXPECT_TRUE(h.account.config.getSysConfig()->userReset.has_value());
}

TEST_F(Welcome, ASystemConfigurationReplyThatCannotBeReadShowsTheNetworkErrorDialog)
{
    // Three depths of failure: no JSON at all, `data` that is not an object, and an object whose
    // `user_reset` has the wrong type.
    for (const char *body :
        { "not json", R"({"ret":1,"data":"not an object"})", R"({"ret":1,"data":{"user_reset":[]}})" }) {
        h.sandbox.addFault(Json { { "path", "/api/client/v3/getconfig" }, { "body", body } });
        // Steps past the interval in which the error handler holds back repeated dialogs;
        // otherwise the second and third bodies would not raise the count.
        h.account.dialogClock.advance(ErrorHandlerService::kSuppressionInterval + std::chrono::milliseconds(1));
        const int shownBefore = h.account.presenter.shown;
        WelcomeController controller(services());
        runToEnd(controller);
        EXPECT_TRUE(logged(QStringLiteral("获取系统配置失败"))) << body;
        EXPECT_EQ(h.account.presenter.shown, shownBefore + 1) << body;
        EXPECT_EQ(h.account.presenter.lastTitle, QStringLiteral("网络连接错误")) << body;
    }
}

TEST_F(Welcome, AFailingStepOffersARetryThatRunsTheWholeSequenceAgain)
{
    h.answer.clear();
    FailingOnceWelcome controller(services());
    controller.start();
    ASSERT_TRUE(quick::waitUntil([&] { return h.dialogs.isShowing(); }, 15000));
    EXPECT_EQ(h.dialogTexts(), QStringList { QStringLiteral("初始化失败|初始化失败，请重试") });
    // Only its button goes on from here: nothing else would run the checks again.
    EXPECT_FALSE(h.dialogs.current().dismissible);
    EXPECT_EQ(h.router.stack(), QStringList { Router::kWelcome }) << "the sequence stopped at the failing step";
    const int portChecks = h.account.loggedCount(LogType::app, QStringLiteral("AppConfigManager中的端口配置"));

    const int id = h.dialogs.current().id;
    h.dialogs.choose(id, QStringLiteral("confirm"));
    h.dialogs.closed(id);
    ASSERT_TRUE(quick::waitUntil([&] { return h.router.currentRoute() == Router::kLogin; }, 15000));
    EXPECT_EQ(h.account.loggedCount(LogType::app, QStringLiteral("AppConfigManager中的端口配置")), portChecks + 1)
        << "the retry began with the port check";
    EXPECT_EQ(controller.calls, 2);
}

TEST_F(Welcome, ALinkThatCannotBeOpenedIsReported)
{
    h.answer.clear();
    WelcomeController controller(services());
    controller._launchURL(QStringLiteral("not a link"));
    ASSERT_TRUE(quick::waitUntil([&] { return h.dialogs.isShowing(); }));
    EXPECT_EQ(h.dialogTexts(), QStringList { QStringLiteral("打开失败|无法打开链接: not a link") });
    // The launcher records no opened link, so the failure dialog is the only outcome.
    EXPECT_TRUE(h.launcher.launched.isEmpty());
}
} // namespace
