// How the HTTP client recovers against the real sandbox: the stored server, retries with
// server switching, the plain-HTTP preference after a TLS failure, and the silent re-login.

#include "account_block_on.h"
#include "account_harness.h"
#include "raw_http_server.h"

#include "app/network/http_exception.h"
#include "app/network/http_transport.h"
#include "app/network/http_transport_error.h"

#include <QTcpServer>

#include <gtest/gtest.h>

using accounttest::blockOn;

namespace
{
using namespace std::chrono_literals;

// The same constants go into the request, the fault's "path" and the hit counter, so all three
// refer to exactly the same endpoint.
const QString kConfigPath = QStringLiteral("/api/client/v3/getconfig");
const QString kUserInfoPath = QStringLiteral("/api/client/v4/userinfo");
const QString kLoginPath = QStringLiteral("/api/client/v3/login");

// Fixture for tests that each need their own server list and time-outs. SetUp therefore only
// checks that the sandbox started; a test builds its client with make(), may change stored
// preferences, and then calls initialize() itself.
class AccountRecovery : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(sandbox.startError().isEmpty()) << sandbox.startError().toStdString(); }

    void TearDown() override
    {
        // A test can end before it has made a client. Where a test makes several, only the last
        // one is left to be scanned here.
        if (!client) {
            return;
        }
        QStringList secrets = sandbox.issuedTokens();
        secrets.append(AccountSandbox::kDemoPassword);
        const QStringList leaking = client->filesContaining(secrets);
        EXPECT_TRUE(leaking.isEmpty()) << "secret found in: " << leaking.join(QStringLiteral(", ")).toStdString();
        // The scan reads what the logger wrote: its own start-up line is there.
        EXPECT_FALSE(client->filesContaining({ QStringLiteral("API服务初始化成功") }).isEmpty());
    }

    // Replaces the current client and destroys the previous one, so references from an earlier
    // call become invalid. It leaves out initialize(), which lets a test store preferences that
    // initialization is going to read.
    AccountClient &make(QStringList servers, HttpTimeouts timeouts = {})
    {
        client = std::make_unique<AccountClient>(std::move(servers), timeouts);
        return *client;
    }

    void loginDemo() { blockOn(client->api.login(AccountSandbox::kDemoEmail, AccountSandbox::kDemoPassword)); }

    // Waits for the task and returns a copy of the transport error it ended with. Other exceptions
    // pass through. If the task succeeds, the failure is recorded and a placeholder of category
    // `other` is returned, so the caller's checks can still run.
    HttpTransportError expectTransportError(QCoro::Task<Json> task)
    {
        try {
            blockOn(std::move(task));
        } catch (const HttpTransportError &error) {
            return error;
        }
        ADD_FAILURE() << "expected a transport failure";
        return HttpTransportError(TransportErrorCategory::other, QString(), HttpRequest {});
    }

    AccountSandbox sandbox;
    std::unique_ptr<AccountClient> client;
};

TEST_F(AccountRecovery, StoredServerIndexOutsideTheListSelectsServerZero)
{
    // The two nearest values outside the valid range of 0 to 7.
    for (int stored : { 8, -1 }) {
        SCOPED_TRACE(stored);
        QStringList servers = allSandbox(sandbox);
        // The trailing slash makes entry 0 differ from the seven others, so the checks on the base
        // URL and the log can tell which entry was chosen.
        servers[0] = sandbox.httpUrl() + QStringLiteral("/");
        AccountClient &c = make(servers);
        // Has to be stored before initialize(), which picks the server from it.
        c.preferences.setInt(QStringLiteral("current_api_url_index"), stored);
        blockOn(c.api.initialize());
        EXPECT_EQ(c.client.currentIndex(), 0);
        EXPECT_EQ(c.client.baseUrl(), servers[0]);
        EXPECT_TRUE(c.logged(LogType::http, QStringLiteral("使用默认 API 服务器: ") + servers[0]));
        EXPECT_TRUE(c.logged(LogType::app, QStringLiteral("API服务初始化成功")));
    }

    AccountClient &c = make(allSandbox(sandbox));
    c.preferences.setInt(QStringLiteral("current_api_url_index"), 5);
    blockOn(c.api.initialize());
    // All eight URLs are equal here, so only the index shows that the stored server was used.
    EXPECT_EQ(c.client.currentIndex(), 5);
    EXPECT_TRUE(c.logged(LogType::http, QStringLiteral("使用保存的 API 服务器: ")));
}

TEST_F(AccountRecovery, FourTimeoutsTryFourServersAndShowOneDialog)
{
    // The sandbox answers too late for a short receive time-out.
    AccountClient &c = make(allSandbox(sandbox), HttpTimeouts { 2000ms, 300ms, 300ms });
    blockOn(c.api.initialize());
    // Without "times" the fault stays for the whole test. The delay of 3000 ms is ten times the
    // 300 ms limit, so each attempt runs into the time-out.
    sandbox.addFault(Json { { "path", kConfigPath.toStdString() }, { "delay_ms", 3000 } });

    const HttpTransportError first = expectTransportError(c.client.get(kConfigPath));
    EXPECT_EQ(first.category(), TransportErrorCategory::receiveTimeout);
    EXPECT_EQ(HttpException::fromTransportError(first).message(), QStringLiteral("请求超时"));
    // One first attempt and three retries, on servers 0, 1, 2 and 3, which is why the current
    // index ends at 3.
    EXPECT_EQ(sandbox.hits(kConfigPath), 4);
    EXPECT_EQ(c.client.currentIndex(), 3);
    EXPECT_EQ(c.preferences.getInt(QStringLiteral("current_api_url_index")), 3);
    // The counter is reset after a final failure too; otherwise the next request would start with
    // its retries already spent.
    EXPECT_EQ(c.client.retryCount(), 0);
    // One pause before each of the three retries. InstantClock only records them, so they cost the
    // test no real time.
    EXPECT_EQ(c.pauseClock.sleeps(), (std::vector<std::chrono::milliseconds> { 1000ms, 1000ms, 1000ms }));
    for (int n = 1; n <= 3; ++n) {
        EXPECT_TRUE(c.logged(LogType::http, QStringLiteral("正在重试请求... (%1/3)").arg(n)));
    }
    EXPECT_TRUE(c.logged(LogType::http, QStringLiteral("已达到最大重试次数")));
    // Counts only the three retries; the first attempt was not preceded by a switch.
    EXPECT_EQ(c.loggedCount(LogType::http, QStringLiteral("切换服务器后重试失败: ")), 3);
    // The dialog is queued and not shown inside the request, so the event loop has to run once
    // before the presenter's counter means anything.
    AccountClient::settle();
    EXPECT_EQ(c.presenter.shown, 1);
    EXPECT_EQ(c.presenter.lastTitle, QStringLiteral("网络连接错误"));
    EXPECT_EQ(c.presenter.lastMessage, QStringLiteral("无法连接到服务器，请检查网络连接或稍后再试"));
    EXPECT_EQ(c.presenter.lastConfirm, QStringLiteral("知道了"));

    // A fifth request starts again at counter 0: four more attempts, the next four servers.
    EXPECT_THROW(blockOn(c.client.get(kConfigPath)), HttpTransportError);
    EXPECT_EQ(sandbox.hits(kConfigPath), 8);
    // The second request starts on server 3, where the first one stopped, and three switches take
    // it to 6.
    EXPECT_EQ(c.client.currentIndex(), 6);
    AccountClient::settle();
    // Within the suppression window (the dialog clock has not moved): still one dialog.
    EXPECT_EQ(c.presenter.shown, 1);
    EXPECT_TRUE(c.logged(LogType::app, QStringLiteral("忽略短时间内的重复错误提示")));
}

// A time-out does not tell whether the server has already created the account. Sending the
// registration again could repeat it, so this request is left out of the server switching that the
// time-outs above go through.
TEST_F(AccountRecovery, ARegistrationWhoseAnswerTimedOutIsSentToOneServerOnly)
{
    const QString registerPath = QStringLiteral("/api/client/v2/register");
    AccountClient &c = make(allSandbox(sandbox), HttpTimeouts { 2000ms, 300ms, 300ms });
    blockOn(c.api.initialize());
    sandbox.addFault(Json { { "path", registerPath.toStdString() }, { "delay_ms", 3000 } });

    bool failed = false;
    try {
        blockOn(c.api.registerUser(
            QStringLiteral("new@kelmar.invalid"), QStringLiteral("secret-123"), QStringLiteral("new")));
    } catch (const std::exception &) {
        // Any standard exception counts: the test is about how often the request was sent, not
        // about the type of the error.
        failed = true;
    }
    EXPECT_TRUE(failed);
    EXPECT_EQ(sandbox.hits(registerPath), 1) << "never sent again to another server";
    EXPECT_EQ(c.client.currentIndex(), 0);
}

TEST_F(AccountRecovery, RetryableFailureSucceedsOnTheNextServer)
{
    // Server 0 refuses connections: a port that was free a moment ago.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    QStringList servers = allSandbox(sandbox);
    // The port has to be read while the probe is still listening, because serverPort() returns 0
    // after close().
    servers[0] = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
    probe.close();
    AccountClient &c = make(servers);
    blockOn(c.api.initialize());

    EXPECT_TRUE(blockOn(c.api.fetchSysConfig()).userBuy);
    EXPECT_EQ(c.client.currentIndex(), 1);
    EXPECT_TRUE(c.logged(LogType::http, QStringLiteral("正在切换服务器...")));
    EXPECT_TRUE(c.logged(LogType::http, QStringLiteral("切换到下一个 API 服务器: ") + sandbox.httpUrl()));

    // A server error moves on to the next server as well; success resets the counter.
    sandbox.addFault(Json { { "path", kConfigPath.toStdString() }, { "status", 500 }, { "times", 1 } });
    EXPECT_TRUE(blockOn(c.api.fetchSysConfig()).userBuy);
    // The request started on server 1, got the 500 there and was answered by server 2.
    EXPECT_EQ(c.client.currentIndex(), 2);
    EXPECT_EQ(c.preferences.getInt(QStringLiteral("current_api_url_index")), 2);
    EXPECT_EQ(c.client.retryCount(), 0);
    // One hit from the first fetch, whose refused attempt never reached the sandbox, and two from
    // the second: the 500 and the success.
    EXPECT_EQ(sandbox.hits(kConfigPath), 3);
    AccountClient::settle();
    // A failure that a retry has made good is not shown to the user. Settling first makes sure
    // that a queued dialog would have been counted.
    EXPECT_EQ(c.presenter.shown, 0);
}

// A reply no account server sends: beyond the size limit, whether it says its length first
// or just goes on. The request fails with a clear error, on this server alone, and the client
// stops reading long before the whole body is through.
TEST_F(AccountRecovery, AReplyBeyondTheSizeLimitFailsCleanlyAndIsNotRetried)
{
    // Four times the limit plus two quotes; with 8 MiB that is 33554434 bytes. The quotes make the
    // body a valid JSON string, so its size is the only reason for it to fail.
    const QByteArray huge = "\"" + QByteArray(HttpTransport::kMaxReplyBytes * 4, 'x') + "\"";
    for (const auto mode : { RawHttpServer::Mode::declaredBody, RawHttpServer::Mode::undeclaredBody }) {
        SCOPED_TRACE(mode == RawHttpServer::Mode::declaredBody ? "declared length" : "no length");
        RawHttpServer server(mode, huge);
        QStringList servers = allSandbox(sandbox);
        servers[0] = server.url();
        AccountClient &c = make(servers);
        blockOn(c.api.initialize());
        const HttpTransportError error = expectTransportError(c.client.get(kConfigPath));
        EXPECT_EQ(error.category(), TransportErrorCategory::other);
        EXPECT_EQ(error.message(), QStringLiteral("响应过大: 超过 8 MiB"));
        EXPECT_EQ(HttpException::fromTransportError(error).type(), HttpErrorType::unknown) << "not retryable";
        EXPECT_EQ(server.requests(), 1);
        EXPECT_EQ(sandbox.hits(kConfigPath), 0) << "no other server was asked";
        EXPECT_EQ(c.client.currentIndex(), 0);
        EXPECT_TRUE(c.pauseClock.sleeps().empty());
        // Compares what the server managed to write with the full body: a client that went on
        // reading to the end would have let it write everything.
        EXPECT_LT(server.written(), qint64(huge.size())) << "the rest was never taken in";
    }
}

// A server that keeps the connection busy with a byte now and then never lets the receive
// time-out fire; the overall deadline ends the request, and the next server answers it.
TEST_F(AccountRecovery, ARequestThatOutlastsItsOverallDeadlineEndsAndGoesToTheNextServer)
{
    RawHttpServer drip(RawHttpServer::Mode::drip, QByteArray(10000, ' '));
    QStringList servers = allSandbox(sandbox);
    servers[0] = drip.url();
    // The fourth value is the overall deadline. At 1000 ms it is well above the 300 ms receive
    // time-out, so the two limits can be told apart.
    AccountClient &c = make(servers, HttpTimeouts { 2000ms, 300ms, 300ms, 1000ms });
    blockOn(c.api.initialize());
    EXPECT_TRUE(blockOn(c.api.fetchSysConfig()).userBuy);
    EXPECT_EQ(drip.requests(), 1);
    // At least seven bytes within about 1000 ms means gaps of roughly 143 ms on average, well
    // under the 300 ms after which the receive time-out would fire.
    EXPECT_GT(drip.written(), 6) << "bytes kept coming, faster than the receive time-out";
    EXPECT_EQ(c.client.currentIndex(), 1);

    // What the transport itself reports for it.
    HttpTransport transport(HttpTimeouts { 2000ms, 300ms, 300ms, 500ms });
    HttpRequest request;
    request.path = kConfigPath;
    try {
        (void)blockOn(transport.send(drip.url(), request));
        ADD_FAILURE() << "the dripping reply ended by itself";
    } catch (const HttpTransportError &error) {
        // The deadline shares its category with the receive time-out, which is what lets the
        // client above treat it as retryable; the message tells the two apart.
        EXPECT_EQ(error.category(), TransportErrorCategory::receiveTimeout);
        EXPECT_EQ(error.message(), QStringLiteral("请求总时长超时 (500 ms)"));
    }
}

TEST_F(AccountRecovery, ClientErrorsAreNeverRetriedNorShown)
{
    struct Case {
        int status;
        HttpErrorType type;
        const char *message;
    };
    AccountClient &c = make(allSandbox(sandbox));
    blockOn(c.api.initialize());
    // The sandbox's hit count runs on through the loop, so the expected values are 1, 2 and 3. A
    // single retry would push the count past them.
    int expectedHits = 0;
    for (const Case &k : { Case { 400, HttpErrorType::badRequest, "请求参数错误" },
             Case { 403, HttpErrorType::forbidden, "无权访问此资源" },
             Case { 404, HttpErrorType::notFound, "请求的资源不存在" } }) {
        SCOPED_TRACE(k.status);
        sandbox.addFault(Json { { "path", kConfigPath.toStdString() }, { "status", k.status }, { "times", 1 } });
        const HttpTransportError error = expectTransportError(c.client.get(kConfigPath));
        const HttpException mapped = HttpException::fromTransportError(error);
        EXPECT_EQ(mapped.type(), k.type);
        EXPECT_EQ(mapped.statusCode(), k.status);
        EXPECT_EQ(sandbox.hits(kConfigPath), ++expectedHits);
        EXPECT_TRUE(c.logged(LogType::http, QStringLiteral("请求错误: ") + QString::fromUtf8(k.message)));
    }
    EXPECT_EQ(c.client.currentIndex(), 0);
    EXPECT_TRUE(c.pauseClock.sleeps().empty());
    AccountClient::settle();
    EXPECT_EQ(c.presenter.shown, 0);
}

TEST_F(AccountRecovery, UntrustedCertificateSwitchesToAPlainHttpServer)
{
    AccountSandbox tlsSandbox(AccountSandbox::Options { true, {} });
    ASSERT_TRUE(tlsSandbox.startError().isEmpty()) << tlsSandbox.startError().toStdString();
    // HTTPS entries lead to a server whose self-signed certificate no system trusts.
    QStringList servers;
    for (int i = 0; i < 8; ++i) {
        // Only entries 2 and 3 are plain HTTP. Starting from server 0, an ordinary switch would go
        // to entry 1, which is HTTPS as well, so ending on 2 shows that the client skipped it.
        servers.append(i == 2 || i == 3 ? tlsSandbox.httpUrl() : tlsSandbox.httpsUrl());
    }
    AccountClient &c = make(servers);
    blockOn(c.api.initialize());

    const SysConfigModel links = blockOn(c.api.fetchSysConfig());
    EXPECT_TRUE(links.userBuy);
    EXPECT_EQ(c.client.currentIndex(), 2);
    EXPECT_EQ(c.client.baseUrl(), tlsSandbox.httpUrl());
    EXPECT_TRUE(c.logged(LogType::http, QStringLiteral("检测到SSL证书验证失败，优先切换到HTTP服务器")));
    EXPECT_TRUE(c.logged(LogType::http, QStringLiteral("切换到HTTP服务器: ") + tlsSandbox.httpUrl()));
    // Only the plain-HTTP attempt reached the service: the TLS one failed in the handshake.
    EXPECT_EQ(tlsSandbox.hits(kConfigPath), 1);
}

TEST_F(AccountRecovery, ExpiredTokenIsRenewedSilently)
{
    AccountClient &c = make(allSandbox(sandbox));
    blockOn(c.api.initialize());
    loginDemo();
    const auto oldToken = c.preferences.getString(QStringLiteral("token"));
    // Returns how many tokens it expired: just the one from the demo login.
    EXPECT_EQ(sandbox.expireTokens(), 1);

    const UserModel plan = blockOn(c.api.fetchUserInfo());
    EXPECT_EQ(plan.account, AccountSandbox::kDemoEmail);
    // The demo login and one silent re-login. The user info endpoint also counts two hits, the
    // refused request and its repetition with the new token.
    EXPECT_EQ(sandbox.hits(kLoginPath), 2);
    EXPECT_EQ(sandbox.hits(kUserInfoPath), 2);
    const auto newToken = c.preferences.getString(QStringLiteral("token"));
    ASSERT_TRUE(newToken);
    EXPECT_NE(newToken, oldToken);
    EXPECT_EQ(*newToken, sandbox.issuedTokens().last());
    EXPECT_TRUE(c.logged(LogType::http, QStringLiteral("重新登录成功，token 已更新")));
    EXPECT_FALSE(c.client.isReloginInProgress());
}

TEST_F(AccountRecovery, A401DuringAReloginStartsNoSecondOne)
{
    AccountClient &c = make(allSandbox(sandbox));
    blockOn(c.api.initialize());
    loginDemo();
    sandbox.expireTokens();
    // The re-login takes a while, so the second 401 arrives while it runs.
    sandbox.addFault(Json { { "path", kLoginPath.toStdString() }, { "delay_ms", 600 }, { "times", 1 } });

    // Runs two requests side by side and reports whether each succeeded. The closures capture by
    // reference and are named variables, so they stay alive while their coroutines are suspended.
    const auto both = [&]() -> QCoro::Task<std::pair<bool, bool>> {
        auto outcome = [&](QString path) -> QCoro::Task<bool> {
            try {
                co_await c.client.get(path);
                co_return true;
            } catch (const HttpTransportError &error) {
                EXPECT_EQ(error.statusCode(), 401);
                co_return false;
            }
        };
        // A QCoro task starts running as soon as it is created. Creating both before the first
        // co_await puts both requests under way together; awaiting the first before creating the
        // second would run them one after the other.
        auto first = outcome(kUserInfoPath);
        auto second = outcome(QStringLiteral("/api/client/v3/authUser"));
        const bool a = co_await first;
        const bool b = co_await second;
        co_return std::make_pair(a, b);
    };
    const auto [first, second] = blockOn(both());
    // Which of the two requests meets its 401 first is not fixed, so the test only requires that
    // their results differ.
    EXPECT_NE(first, second) << "exactly one request recovers through the re-login";
    EXPECT_EQ(sandbox.hits(kLoginPath), 2);
    EXPECT_EQ(c.loggedCount(LogType::http, QStringLiteral("已经在进行重新登录，忽略此次 401 错误")), 1);
    EXPECT_FALSE(c.client.isReloginInProgress());
}

TEST_F(AccountRecovery, FailedReloginRemovesTheToken)
{
    AccountClient &c = make(allSandbox(sandbox));
    blockOn(c.api.initialize());
    loginDemo();
    // Makes the stored credentials wrong without changing the account, so the expired token cannot
    // be renewed and each re-login attempt is rejected.
    c.preferences.setString(QStringLiteral("user_password"), QStringLiteral("changed-elsewhere"));
    sandbox.expireTokens();

    // The caller gets a transport error, not the HttpException that a rejected password causes in
    // an ordinary login.
    EXPECT_THROW(blockOn(c.api.fetchUserInfo()), HttpTransportError);
    // One attempt on each of the eight servers.
    EXPECT_EQ(sandbox.hits(kLoginPath), 1 + 8);
    EXPECT_EQ(c.loggedCount(LogType::http, QStringLiteral("当前服务器重新登录失败：无效的响应")), 8);
    EXPECT_TRUE(c.logged(LogType::http, QStringLiteral("所有服务器重新登录尝试均失败")));
    EXPECT_TRUE(c.logged(LogType::http, QStringLiteral("重新登录失败，请手动登录")));
    // The unusable token is removed, so the client no longer counts as logged in and the user has
    // to sign in by hand.
    EXPECT_FALSE(c.preferences.containsKey(QStringLiteral("token")));
    EXPECT_FALSE(c.api.isLoggedIn());
    EXPECT_FALSE(c.client.isReloginInProgress());
}

TEST_F(AccountRecovery, ReloginWithoutAStoredPasswordSendsNothing)
{
    AccountClient &c = make(allSandbox(sandbox));
    blockOn(c.api.initialize());
    loginDemo();
    c.preferences.remove(QStringLiteral("user_password"));
    sandbox.expireTokens();

    EXPECT_THROW(blockOn(c.api.fetchUserInfo()), HttpTransportError);
    // Only the demo login reached the server: without a password the client gives up before
    // sending anything, yet it still removes the expired token.
    EXPECT_EQ(sandbox.hits(kLoginPath), 1);
    EXPECT_TRUE(c.logged(LogType::http, QStringLiteral("无法重新登录：未保存的用户凭据")));
    EXPECT_FALSE(c.preferences.containsKey(QStringLiteral("token")));
}

TEST_F(AccountRecovery, EndpointThatKeepsRefusingIsNotReloggedForever)
{
    AccountClient &c = make(allSandbox(sandbox));
    blockOn(c.api.initialize());
    loginDemo();
    // The fault has no "times", so this endpoint answers 401 to a fresh token as well, which could
    // otherwise lead to an endless cycle of login and retry.
    sandbox.addFault(Json { { "path", kUserInfoPath.toStdString() }, { "status", 401 } });

    EXPECT_THROW(blockOn(c.api.fetchUserInfo()), HttpTransportError);
    EXPECT_EQ(sandbox.hits(kLoginPath), 2);
    // The original request and a single repetition after the re-login. The second 401 goes to the
    // caller and starts no further login.
    EXPECT_EQ(sandbox.hits(kUserInfoPath), 2);
    EXPECT_TRUE(c.logged(LogType::http, QStringLiteral("重新登录后重试请求失败: ")));
    // The fresh token from the one re-login stays.
    EXPECT_EQ(c.preferences.getString(QStringLiteral("token")), sandbox.issuedTokens().last());
}
} // namespace
