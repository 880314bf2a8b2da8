// The account API against the real sandbox over HTTP: what each operation returns, stores and
// throws.

#include "account_block_on.h"
#include "account_harness.h"
#include "test_dirs.h"

#include "app/network/http_exception.h"
#include "app/network/http_transport_error.h"

#include <QFile>
#include <QTcpSocket>

#include <gtest/gtest.h>

using accounttest::blockOn;

namespace
{
// Fixture that gives each test a fresh sandbox and one client whose eight server entries all point
// at it. SetUp finishes the service's initialization before the test body runs, and TearDown scans
// the client's private directory while the client, and so the temporary directory, still exists.
class AccountApi : public ::testing::Test
{
protected:
    // A failed ASSERT returns from here at once and leaves `client` null. GoogleTest then skips
    // the test body but still calls TearDown, which is why TearDown checks the pointer first.
    void SetUp() override
    {
        ASSERT_TRUE(sandbox.startError().isEmpty()) << sandbox.startError().toStdString();
        client = std::make_unique<AccountClient>(allSandbox(sandbox));
        blockOn(client->api.initialize());
    }

    void TearDown() override
    {
        if (!client || !sandbox.startError().isEmpty()) {
            return;
        }
        // Whatever a test did, neither the password nor any token the service issued may
        // appear in a log file or in the clear in the preference file.
        QStringList secrets = sandbox.issuedTokens();
        secrets.append(AccountSandbox::kDemoPassword);
        // The scan compares raw UTF-8 bytes, so a value in its sealed Base64 form does not match.
        // A file is listed once for each secret it holds and can therefore appear more than once.
        const QStringList leaking = client->filesContaining(secrets);
        EXPECT_TRUE(leaking.isEmpty()) << "secret found in: " << leaking.join(QStringLiteral(", ")).toStdString();
        // The scan reads what the logger wrote: its own start-up line is there.
        EXPECT_FALSE(client->filesContaining({ QStringLiteral("API服务初始化成功") }).isEmpty());
    }

    // Waits for the login to complete and returns its record. A failed login rethrows here, so it
    // ends the calling test unless that test catches it.
    LoginModel loginDemo()
    {
        return blockOn(client->api.login(AccountSandbox::kDemoEmail, AccountSandbox::kDemoPassword));
    }

    // Declared before `client`, so it is destroyed after it: members go in reverse order, and the
    // server outlives the client that points at it.
    AccountSandbox sandbox;
    std::unique_ptr<AccountClient> client;
};

// Runs `call` and hands back a copy of the HttpException it threw, so the test can check type and
// message. Exceptions of an unrelated type pass through and fail the test. When nothing is thrown,
// the failure is recorded without stopping, and the returned placeholder has an empty message and
// type `unknown`.
template <typename Call> HttpException expectHttpException(Call call)
{
    try {
        call();
    } catch (const HttpException &error) {
        return error;
    }
    ADD_FAILURE() << "expected an HttpException";
    return HttpException(QString(), HttpErrorType::unknown);
}

TEST_F(AccountApi, LoginFillsTheRecordAndStoresCredentialsAndTokenProtected)
{
    const LoginModel login = loginDemo();

    // ASSERT and not EXPECT, because the next line dereferences the optional.
    ASSERT_TRUE(login.token);
    EXPECT_EQ(login.token->size(), 48);
    ASSERT_TRUE(login.data);
    EXPECT_EQ(login.data->email, AccountSandbox::kDemoEmail);
    // 100 GiB, which is 107374182400 bytes. The LL suffix makes the whole product 64-bit; in plain
    // int it would overflow.
    EXPECT_EQ(login.data->transferEnable, 100LL * 1024 * 1024 * 1024);
    ASSERT_TRUE(login.userBuy);
    EXPECT_TRUE(login.userBuy->startsWith(sandbox.httpUrl()));

    EXPECT_EQ(client->preferences.getString(QStringLiteral("token")), login.token);
    EXPECT_EQ(client->preferences.getString(QStringLiteral("user_email")), AccountSandbox::kDemoEmail);
    EXPECT_EQ(client->preferences.getString(QStringLiteral("user_password")), AccountSandbox::kDemoPassword);
    ASSERT_TRUE(client->config.getLoginInfo());
    // The manager must keep the whole record, so this compares every field its equality covers and
    // not only the token.
    EXPECT_EQ(*client->config.getLoginInfo(), login);
    EXPECT_TRUE(client->api.isLoggedIn());
    EXPECT_TRUE(client->logged(LogType::app, QStringLiteral("登录成功，token 已保存")));

    // Stored through the protected path: the file holds neither value in the clear.
    const QByteArray file = testfs::read(client->dir.filePath(QStringLiteral("prefs.ini")));
    // The test protector writes "sealed:" followed by Base64, so a match on the raw bytes would
    // mean that the value went into the file without passing through it.
    EXPECT_FALSE(file.contains(login.token->toUtf8()));
    EXPECT_FALSE(file.contains(AccountSandbox::kDemoPassword.toUtf8()));
}

TEST_F(AccountApi, LoginReadsEveryReplyShape)
{
    struct Case {
        const char *shape;
        bool topLevelToken;
    };
    // Both shapes run on the same client, so the second login also has to replace the token stored
    // by the first.
    for (const Case &c : { Case { "access_token", false }, Case { "flat", true } }) {
        SCOPED_TRACE(c.shape);
        sandbox.setLoginShape(QString::fromLatin1(c.shape));
        const LoginModel login = loginDemo();
        // The token from "data" → "access_token" in one shape, from the top in the other.
        ASSERT_TRUE(login.token);
        // The sandbox keeps all the tokens it issued. In the second pass the list holds two, and
        // only the last belongs to this login.
        EXPECT_EQ(login.token, sandbox.issuedTokens().last());
        // The account from "data" → "user", or from "data" itself.
        ASSERT_TRUE(login.data);
        EXPECT_EQ(login.data->email, AccountSandbox::kDemoEmail);
        EXPECT_EQ(login.data->name, QStringLiteral("演示用户"));
        EXPECT_TRUE(login.tutorial);
        EXPECT_EQ(client->preferences.getString(QStringLiteral("token")), login.token);
    }
}

// The client is new and has never logged in, so an absent token afterwards shows that the failing
// path stored none.
TEST_F(AccountApi, WrongPasswordThrowsTheServiceMessageAndStoresNothing)
{
    const HttpException error = expectHttpException(
        [&] { blockOn(client->api.login(AccountSandbox::kDemoEmail, QStringLiteral("not-the-password"))); });
    EXPECT_EQ(error.type(), HttpErrorType::apiResponseError);
    EXPECT_EQ(error.message(), QStringLiteral("邮箱或密码错误"));
    EXPECT_FALSE(client->preferences.getString(QStringLiteral("token")));
    EXPECT_FALSE(client->api.isLoggedIn());
    EXPECT_TRUE(client->logged(LogType::app, QStringLiteral("用户登录失败")));
}

// Three outcomes are told apart: a normal registration gives true, an unexpected "ret" of 2 gives
// false and a log entry, and "ret" 0 throws with the service's message.
TEST_F(AccountApi, RegisterAnswersByRet)
{
    EXPECT_TRUE(blockOn(client->api.registerUser(
        QStringLiteral("new@kelmar.invalid"), QStringLiteral("secret-1"), QStringLiteral("新用户"))));
    // Logging in with the new account shows that the sandbox really created it; the true from
    // registerUser alone would not.
    EXPECT_TRUE(blockOn(client->api.login(QStringLiteral("new@kelmar.invalid"), QStringLiteral("secret-1"))).token);

    const HttpException duplicate = expectHttpException([&] {
        blockOn(client->api.registerUser(QStringLiteral("new@kelmar.invalid"), QStringLiteral("secret-1"), QString()));
    });
    EXPECT_EQ(duplicate.message(), QStringLiteral("该邮箱已被注册"));

    // The fault replaces the reply for this path with the given body. "times" 1 limits it to a
    // single request, so the registrations after it are not affected.
    sandbox.addFault(Json { { "path", "/api/client/v2/register" }, { "body", Json { { "ret", 2 } } }, { "times", 1 } });
    EXPECT_FALSE(blockOn(
        client->api.registerUser(QStringLiteral("other@kelmar.invalid"), QStringLiteral("secret-2"), QString())));
    EXPECT_TRUE(client->logged(LogType::http, QStringLiteral("未预期的ret值: 2")));

    sandbox.addFault(
        Json { { "path", "/api/client/v2/register" }, { "ret0", true }, { "msg", "注册已关闭" }, { "times", 1 } });
    const HttpException closed = expectHttpException([&] {
        blockOn(
            client->api.registerUser(QStringLiteral("third@kelmar.invalid"), QStringLiteral("secret-3"), QString()));
    });
    EXPECT_EQ(closed.type(), HttpErrorType::apiResponseError);
    EXPECT_EQ(closed.message(), QStringLiteral("注册已关闭"));
    EXPECT_TRUE(client->logged(LogType::app, QStringLiteral("用户注册失败")));
}

// Logging out signs this device out whatever the server answers: the failure still reaches
// the caller, but nothing is left for a silent sign-in at the next start.
TEST_F(AccountApi, LogoutClearsStoredValuesAlsoWhenTheRequestFails)
{
    // Checks that the keys are gone, not just that their values are empty, and that the
    // configuration manager and the service agree that nobody is signed in.
    const auto signedOut = [this] {
        for (const char *key : { "token", "user_email", "user_password" }) {
            EXPECT_FALSE(client->preferences.containsKey(QString::fromLatin1(key))) << key;
        }
        EXPECT_FALSE(client->config.getLoginInfo());
        EXPECT_FALSE(client->api.isLoggedIn());
    };
    loginDemo();
    // Status 403 is one the client does not retry, so the single fault is enough to make the
    // logout fail. After a 500 the client would go on to the next server entry, where the request
    // would succeed because the fault is used up.
    sandbox.addFault(Json { { "path", "/api/client/v3/logout" }, { "status", 403 }, { "times", 1 } });
    EXPECT_THROW(blockOn(client->api.logout()), HttpTransportError);
    EXPECT_TRUE(client->logged(LogType::app, QStringLiteral("用户登出失败")));
    signedOut();

    // The first half has removed everything, so a new login is needed; without it the successful
    // logout would have nothing to clear.
    loginDemo();
    EXPECT_TRUE(blockOn(client->api.logout()));
    signedOut();
}

TEST_F(AccountApi, FetchNodesStoresEveryKindAndTheirPortsAnswer)
{
    loginDemo();
    const std::vector<NodeModel> nodes = blockOn(client->api.fetchNodes());
    // Must hold before the loops below, which read each node and treat the last one specially.
    ASSERT_EQ(nodes.size(), 9u);
    EXPECT_EQ(client->config.nodeList(), nodes);

    QStringList kinds;
    for (const auto &node : nodes) {
        // Joins type and flag into one label, with -1 for a missing flag. A v2ray node with flag 0
        // becomes "v2ray/0", while a trojan node without the flag becomes "trojan/-1", so absent
        // and zero stay distinct.
        kinds.append(node.type.value_or(QString()) + QLatin1Char('/') + QString::number(node.vless.value_or(-1)));
        EXPECT_EQ(node.host, QStringLiteral("127.0.0.1"));
    }
    // Seven labels are looked for among nine nodes, so some nodes share a label or have one that
    // is not listed. Order does not matter here.
    for (const char *kind :
        { "shadowsocks/-1", "vmess/-1", "trojan/-1", "vless/-1", "vless/1", "v2ray/0", "v2ray/1" }) {
        EXPECT_TRUE(kinds.contains(QString::fromLatin1(kind))) << kind;
    }

    // Every node accepts a TCP connection except the last, whose port is closed.
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(*nodes[i].port));
        // With nine nodes the expected value is true for i from 0 to 7 and false for i = 8.
        // waitForConnected blocks for up to three seconds and returns false when the connection is
        // refused.
        EXPECT_EQ(socket.waitForConnected(3000), i + 1 < nodes.size()) << nodes[i].name->toStdString();
    }
}

TEST_F(AccountApi, PlanLinksAndVersion)
{
    loginDemo();
    const UserModel plan = blockOn(client->api.fetchUserInfo());
    EXPECT_EQ(plan.account, AccountSandbox::kDemoEmail);
    ASSERT_TRUE(plan.transferEnable && plan.u && plan.d);
    // Traffic used in both directions together must stay below the allowance. The three fields
    // hold JSON values, hence the explicit conversion to 64-bit integers.
    EXPECT_GT(plan.transferEnable->get<qint64>(), plan.u->get<qint64>() + plan.d->get<qint64>());
    ASSERT_TRUE(plan.expiredAt);
    EXPECT_GT(
        QDateTime::fromString(*plan.expiredAt, QStringLiteral("yyyy-MM-dd HH:mm:ss")), QDateTime::currentDateTime());

    const SysConfigModel links = blockOn(client->api.fetchSysConfig());
    EXPECT_EQ(client->config.getSysConfig(), links);
    ASSERT_TRUE(links.userBuy);
    // The links lead to pages the sandbox serves itself.
    HttpTransport transport;
    HttpRequest page;
    page.path = links.userBuy->mid(sandbox.httpUrl().size());
    const HttpResponse response = blockOn(transport.send(sandbox.httpUrl(), page));
    EXPECT_EQ(response.statusCode, 200);
    // The page is not JSON, so the transport delivers its text as a JSON string value.
    EXPECT_TRUE(json::qstr(response.data.get<std::string>()).contains(QStringLiteral("购买套餐")));

    const UpdateVersionModel version = blockOn(client->api.fetchUpdateVersion());
    EXPECT_EQ(version.appversion, ApiService::kAppVersion);
    EXPECT_EQ(version.versionupdate, 0);
}

// Unlike the other calls, fetchAuthUser reports these failures in its result instead of throwing.
// Each case first asserts which alternative the variant holds, because std::get on the wrong one
// would throw.
TEST_F(AccountApi, FetchAuthUserGivesTheNodeOrAnErrorMap)
{
    loginDemo();
    const AuthUserResult ok = blockOn(client->api.fetchAuthUser());
    ASSERT_TRUE(std::holds_alternative<NodeModel>(ok));
    EXPECT_EQ(std::get<NodeModel>(ok).id, 1);

    sandbox.addFault(Json { { "path", "/api/client/v3/authUser" }, { "body", Json { { "ret", 3 } } }, { "times", 1 } });
    const AuthUserResult code = blockOn(client->api.fetchAuthUser());
    ASSERT_TRUE(std::holds_alternative<AuthUserError>(code));
    // The extra parentheses are needed: without them the preprocessor would split the macro's
    // arguments at the comma inside the braces.
    EXPECT_EQ(std::get<AuthUserError>(code), (AuthUserError { QStringLiteral("认证失败"), 3 }));
    EXPECT_TRUE(client->logged(LogType::app, QStringLiteral("用户认证失败: 错误码 3 - 认证失败")));

    // With "ret" 0 the service's message is appended to a fixed prefix and the code becomes -1,
    // whereas the unexpected code 3 above is passed on as it is.
    sandbox.addFault(
        Json { { "path", "/api/client/v3/authUser" }, { "ret0", true }, { "msg", "套餐已过期" }, { "times", 1 } });
    const AuthUserResult failed = blockOn(client->api.fetchAuthUser());
    ASSERT_TRUE(std::holds_alternative<AuthUserError>(failed));
    EXPECT_EQ(
        std::get<AuthUserError>(failed), (AuthUserError { QStringLiteral("获取用户认证信息失败: 套餐已过期"), -1 }));
    const QVariantMap map = std::get<AuthUserError>(failed).toMap();
    EXPECT_EQ(map.value(QStringLiteral("errorCode")).toInt(), -1);

    // A transport failure reads as words; the method, path and error names go to the log only.
    sandbox.addFault(Json { { "path", "/api/client/v3/authUser" }, { "status", 404 }, { "times", 1 } });
    const AuthUserResult missing = blockOn(client->api.fetchAuthUser());
    ASSERT_TRUE(std::holds_alternative<AuthUserError>(missing));
    const QString shown = std::get<AuthUserError>(missing).errorMsg;
    EXPECT_TRUE(shown.startsWith(QStringLiteral("获取用户认证信息失败: "))) << shown.toStdString();
    for (const char *diagnostic : { "/api/", "GET", "404", "Error" }) {
        EXPECT_FALSE(shown.contains(QString::fromLatin1(diagnostic))) << shown.toStdString();
    }
    EXPECT_TRUE(client->logged(LogType::app, QStringLiteral("/api/client/v3/authUser")));
}

TEST_F(AccountApi, EnvelopeRules)
{
    // "ret" 0 without "msg".
    sandbox.addFault(Json { { "path", "/api/client/v3/getconfig" }, { "ret0", true }, { "times", 1 } });
    const HttpException noMessage = expectHttpException([&] { blockOn(client->api.fetchSysConfig()); });
    EXPECT_EQ(noMessage.message(), QStringLiteral("请求失败"));
    EXPECT_TRUE(client->logged(LogType::http, QStringLiteral("API 业务错误: 请求失败")));
    EXPECT_TRUE(client->logged(LogType::app, QStringLiteral("获取系统配置失败")));

    // Bodies that are not envelopes come back unchanged.
    struct Case {
        const char *body;
        Json expected;
    };
    for (const Case &c : { Case { "[1,2,3]", Json::array({ 1, 2, 3 }) }, Case { "just text", Json("just text") },
             Case { "{\"answer\":42}", Json { { "answer", 42 } } } }) {
        // A string given as "body" is sent as raw text. So "[1,2,3]" comes back parsed as an
        // array, while "just text" does not parse and comes back as a string.
        sandbox.addFault(Json { { "path", "/api/client/v3/version" }, { "body", c.body }, { "times", 1 } });
        // Calls the HTTP client directly, because the service would turn the reply into a model
        // and hide what the envelope handling returned.
        EXPECT_EQ(blockOn(client->client.get(QStringLiteral("/api/client/v3/version"))), c.expected) << c.body;
    }

    // A node list of the wrong shape is a format error, logged and rethrown.
    loginDemo();
    // "ret" 1 gets the reply through the envelope check, so the failure can only come from "data"
    // being an object where a list is expected.
    sandbox.addFault(Json { { "path", "/api/client/v4/nodes" },
        { "body", Json { { "ret", 1 }, { "data", Json { { "id", 1 } } } } }, { "times", 1 } });
    EXPECT_THROW(blockOn(client->api.fetchNodes()), JsonShapeError);
    EXPECT_TRUE(client->logged(LogType::app, QStringLiteral("获取节点列表失败")));
}

// A list far beyond any subscription is cut at the cap, with a warning, before it reaches the
// stored list and the core's configuration; a list at the cap is taken whole.
TEST_F(AccountApi, ANodeListBeyondTheCapIsCutWithAWarning)
{
    loginDemo();
    // The order matters: logged() searches the whole history, so the pass at the cap has to run
    // before the one that writes the warning. Reversed, the check for no warning would find the
    // earlier entry.
    for (const std::size_t count : { ApiService::kMaxNodes, ApiService::kMaxNodes + 5 }) {
        Json data = Json::array();
        for (std::size_t i = 0; i < count; ++i) {
            // Each id equals the node's position, so the id of the last kept node shows which end
            // was cut: 19999 means that the first 20000 stayed.
            data.push_back(Json { { "id", static_cast<int>(i) }, { "name", "节点 " + std::to_string(i) },
                { "type", "shadowsocks" }, { "host", "127.0.0.1" }, { "port", 1 } });
        }
        sandbox.addFault(Json {
            { "path", "/api/client/v4/nodes" }, { "body", Json { { "ret", 1 }, { "data", data } } }, { "times", 1 } });
        const std::vector<NodeModel> nodes = blockOn(client->api.fetchNodes());
        ASSERT_EQ(nodes.size(), ApiService::kMaxNodes) << count;
        EXPECT_EQ(nodes.back().id, static_cast<int>(ApiService::kMaxNodes) - 1) << "the first ones are kept";
        EXPECT_EQ(client->config.nodeList().size(), ApiService::kMaxNodes);
        // The warning must be present only in the second pass. The text contains the cap and the
        // cap plus five as literals, so a change to kMaxNodes has to be made here too.
        EXPECT_EQ(
            client->logged(LogType::app, QStringLiteral("节点列表有 20005 个节点，超过上限 20000，只保留前 20000 个")),
            count > ApiService::kMaxNodes)
            << count;
    }
}
} // namespace
