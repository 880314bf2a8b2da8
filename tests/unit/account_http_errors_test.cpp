// Error classification and server choice of the HTTP client, without a network: Qt's errors
// onto transport categories, categories onto error kinds, TLS detection, the switching rules
// and the server list file.

#include "app/core/app_logger.h"
#include "app/network/api_servers.h"
#include "app/network/error_dialog_presenter.h"
#include "app/network/error_handler_service.h"
#include "app/network/http_client.h"
#include "app/network/http_exception.h"
#include "app/network/http_transport.h"
#include "app/network/http_transport_error.h"
#include "app/utils/shared_preferences_util.h"
#include "manual_clock.h"
#include "test_dirs.h"

#include <QMetaEnum>
#include <QNetworkProxy>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

// Reaches the client's private steps.
class HttpClientTestAccess
{
public:
    // Both switches change the client's current server and the index stored in the preferences.
    // The TLS check below only judges an error and takes the client as const.
    static bool switchToNextServer(HttpClient &client) { return client._switchToNextServer(); }
    static bool switchToHttpServer(HttpClient &client) { return client._switchToHttpServer(); }
    static bool isSSLRelatedError(const HttpClient &client, const HttpTransportError &error)
    {
        return client._isSSLRelatedError(error);
    }
};

namespace
{
using C = TransportErrorCategory;
using U = UnderlyingError;
using E = QNetworkReply::NetworkError;

// The loop walks Qt's own meta-enum instead of a list kept here, so an error value that a newer Qt
// adds fails this test until the table gets a row for it.
TEST(NetworkErrorTable, EveryQtErrorHasARow)
{
    const QMetaEnum errors = QMetaEnum::fromType<QNetworkReply::NetworkError>();
    for (int i = 0; i < errors.keyCount(); ++i) {
        // The enum's values have gaps, so the value is looked up by key position; the position
        // itself is not an error code.
        EXPECT_TRUE(hasNetworkErrorRow(static_cast<E>(errors.value(i)))) << errors.key(i);
    }
}

TEST(NetworkErrorTable, RowsThatTheRecoveryRulesDependOn)
{
    struct Row {
        E error;
        NetworkErrorClass expected;
    };
    // The pair decides what the later steps make of an error. A refused connection is a
    // connectionError over a socket and stays a connection error, while a temporary network
    // failure is "other" over a socket, which HttpException reports as no internet connection.
    const Row rows[] = {
        { E::ConnectionRefusedError, { C::connectionError, U::socket } },
        { E::RemoteHostClosedError, { C::connectionError, U::socket } },
        { E::HostNotFoundError, { C::connectionError, U::socket } },
        { E::TimeoutError, { C::connectTimeout, U::socket } },
        { E::OperationCanceledError, { C::cancelled, U::none } },
        // An untrusted certificate fails the handshake: retried, with the plain-HTTP preference.
        { E::SslHandshakeFailedError, { C::connectionError, U::tlsHandshake } },
        { E::TemporaryNetworkFailureError, { C::other, U::socket } },
        { E::NetworkSessionFailedError, { C::other, U::socket } },
        { E::ProtocolFailure, { C::other, U::none } },
        { E::ContentNotFoundError, { C::errorStatus, U::none } },
        { E::InternalServerError, { C::errorStatus, U::none } },
    };
    for (const auto &row : rows) {
        EXPECT_EQ(classifyNetworkError(row.error), row.expected) << QMetaEnum::fromType<E>().valueToKey(row.error);
    }
}

// Builds an error as the transport would report it. Without a status none is set, so statusCode()
// stays empty, and the path carries a query so that the description test can check that it is left
// out.
HttpTransportError failure(C category, std::optional<int> status = std::nullopt, U underlying = U::none,
    const QString &message = QStringLiteral("transport says no"), const QString &underlyingText = {})
{
    HttpRequest request;
    request.path = QStringLiteral("/api/client/v3/getconfig?tag=x");
    HttpTransportError error(category, message, request);
    if (status) {
        error.setStatus(*status, QStringLiteral("Reason"));
    }
    error.setUnderlying(underlying, underlyingText);
    return error;
}

TEST(HttpException, FromTransportErrorMapsEveryCategory)
{
    struct Case {
        HttpTransportError error;
        HttpErrorType type;
        QString message;
    };
    // The category is not always enough. badCertificate and "other" mean no internet connection
    // when a socket error lies underneath; otherwise they are unknown and keep the transport's
    // message, or a fixed text when that is empty. connectionError keeps its own kind even over a
    // socket. Of the statuses, 500 and 503 share the server error kind, and an unlisted one such
    // as 418 is treated as unknown.
    const Case cases[] = {
        { failure(C::connectTimeout), HttpErrorType::timeout, QStringLiteral("请求超时") },
        { failure(C::sendTimeout), HttpErrorType::timeout, QStringLiteral("请求超时") },
        { failure(C::receiveTimeout), HttpErrorType::timeout, QStringLiteral("请求超时") },
        { failure(C::badCertificate, std::nullopt, U::socket), HttpErrorType::noInternetConnection,
            QStringLiteral("网络连接不可用") },
        { failure(C::other, std::nullopt, U::socket), HttpErrorType::noInternetConnection,
            QStringLiteral("网络连接不可用") },
        { failure(C::other), HttpErrorType::unknown, QStringLiteral("transport says no") },
        { failure(C::badCertificate, std::nullopt, U::none, QString()), HttpErrorType::unknown,
            QStringLiteral("未知错误") },
        { failure(C::errorStatus, 400), HttpErrorType::badRequest, QStringLiteral("请求参数错误") },
        { failure(C::errorStatus, 401), HttpErrorType::unauthorized, QStringLiteral("认证失败，请重新登录") },
        { failure(C::errorStatus, 403), HttpErrorType::forbidden, QStringLiteral("无权访问此资源") },
        { failure(C::errorStatus, 404), HttpErrorType::notFound, QStringLiteral("请求的资源不存在") },
        { failure(C::errorStatus, 500), HttpErrorType::serverError, QStringLiteral("服务器错误") },
        { failure(C::errorStatus, 503), HttpErrorType::serverError, QStringLiteral("服务器错误") },
        { failure(C::errorStatus, 418), HttpErrorType::unknown, QStringLiteral("transport says no") },
        { failure(C::errorStatus, 418, U::none, QString()), HttpErrorType::unknown, QStringLiteral("未知错误") },
        { failure(C::cancelled), HttpErrorType::cancelled, QStringLiteral("请求已取消") },
        { failure(C::connectionError, std::nullopt, U::socket), HttpErrorType::connectionError,
            QStringLiteral("连接服务器失败") },
    };
    for (const auto &c : cases) {
        // Names the failing case in the output, since the expectations below are the same lines
        // for every case.
        SCOPED_TRACE(c.error.describe().toStdString());
        const HttpException mapped = HttpException::fromTransportError(c.error);
        EXPECT_EQ(mapped.type(), c.type);
        EXPECT_EQ(mapped.message(), c.message);
        // Both sides are optional, so this also checks that an error without a status does not
        // gain one.
        EXPECT_EQ(mapped.statusCode(), c.error.statusCode());
    }
    // The status code is copied whatever the kind.
    EXPECT_EQ(HttpException::fromTransportError(failure(C::connectionError, 502)).statusCode(), 502);

    // A business error comes from the content of an API answer, not from the transport: it keeps
    // the given text unchanged and carries no status code.
    const HttpException business = HttpException::fromApiResponseError(QStringLiteral("余额不足"));
    EXPECT_EQ(business.type(), HttpErrorType::apiResponseError);
    EXPECT_EQ(business.message(), QStringLiteral("余额不足"));
    EXPECT_FALSE(business.statusCode());
    EXPECT_EQ(
        httpErrorTypeName(HttpErrorType::noInternetConnection), QStringLiteral("HttpErrorType.noInternetConnection"));
}

TEST(HttpTransportError, DescriptionNamesTheRouteButNotTheQuery)
{
    const QString text = failure(C::errorStatus, 404).describe();
    // failure() sets no method, so GET is the request's default. The path
    // "/api/client/v3/getconfig?tag=x" is cut at the question mark.
    EXPECT_TRUE(text.contains(QStringLiteral("GET /api/client/v3/getconfig"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("tag=x")));
}

// Holds what a client needs, so that a test can build one from a server list and call its private
// steps without sending a request.
class ClientWithoutNetwork : public ::testing::Test
{
protected:
    // Clients made in one test share the preferences, so an index stored by one is still there
    // when the next is made. The constructor throws std::invalid_argument for a list it refuses.
    std::unique_ptr<HttpClient> make(QStringList servers)
    {
        return std::make_unique<HttpClient>(std::move(servers), preferences, errors, logger, clock);
    }

    // Declared first because the preference file lies inside it: members are destroyed in reverse
    // order, so the directory is removed only after the preferences are gone.
    QTemporaryDir dir;
    ManualClock clock;
    AppLogger logger { clock };
    SharedPreferencesUtil preferences { dir.filePath(QStringLiteral("prefs.ini")),
        std::make_unique<OwnerOnlyFileProtector>(), logger };
    LoggingErrorDialogPresenter presenter { logger };
    ErrorHandlerService errors { presenter, logger, clock };
};

TEST_F(ClientWithoutNetwork, TlsFailuresAreRecognised)
{
    auto client = make(apiservers::builtInDefaults());
    struct Case {
        HttpTransportError error;
        bool ssl;
    };
    // Either the underlying kind or the wording is enough. "CERTIFICATE_VERIFY_FAILED" and "bad
    // Certificate chain" both count although their case differs, and the HandshakeException case
    // has a socket kind and the message "x", so only the underlying text can give it away.
    const Case cases[] = {
        { failure(C::connectionError, std::nullopt, U::tlsHandshake), true },
        { failure(C::other, std::nullopt, U::tls), true },
        { failure(C::other, std::nullopt, U::certificate), true },
        { failure(C::connectionError, std::nullopt, U::socket, QStringLiteral("Connection refused")), false },
        { failure(C::other, std::nullopt, U::none, QStringLiteral("CERTIFICATE_VERIFY_FAILED: unable")), true },
        { failure(
              C::connectionError, std::nullopt, U::socket, QStringLiteral("x"), QStringLiteral("HandshakeException")),
            true },
        { failure(C::other, std::nullopt, U::none, QStringLiteral("TlsException")), true },
        { failure(C::other, std::nullopt, U::none, QStringLiteral("bad Certificate chain")), true },
        // Only the other and connection-error categories can be TLS failures.
        { failure(C::receiveTimeout, std::nullopt, U::none, QStringLiteral("certificate")), false },
        { failure(C::badCertificate, std::nullopt, U::certificate), false },
        { failure(C::errorStatus, 500, U::none, QStringLiteral("certificate")), false },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(HttpClientTestAccess::isSSLRelatedError(*client, c.error), c.ssl) << c.error.describe().toStdString();
    }
}

TEST_F(ClientWithoutNetwork, SwitchingRules)
{
    // The expected positions below rely on this list's layout: eight entries, with the plain-HTTP
    // ones at 2 and 3.
    const QStringList servers = apiservers::builtInDefaults();
    auto client = make(servers);

    // A TLS failure prefers a plain-HTTP server: 0 → 2 → 3 → 2.
    for (int expected : { 2, 3, 2 }) {
        EXPECT_TRUE(HttpClientTestAccess::switchToHttpServer(*client));
        EXPECT_EQ(client->currentIndex(), expected);
        // The base URL must follow the index at once, because both describe the same current
        // server.
        EXPECT_EQ(client->baseUrl(), servers[expected]);
        // The choice is stored on every switch, not just at the end of the round.
        EXPECT_EQ(preferences.getInt(QStringLiteral("current_api_url_index")), expected);
    }
    // Anything else moves one on, wrapping from 7 to 0.
    for (int step = 0; step < 5; ++step) {
        // An ordinary switch does not look at the scheme: its first step goes from 2 to 3, another
        // plain-HTTP entry.
        HttpClientTestAccess::switchToNextServer(*client);
    }
    EXPECT_EQ(client->currentIndex(), 7);
    HttpClientTestAccess::switchToNextServer(*client);
    EXPECT_EQ(client->currentIndex(), 0);
    // The wrapped index is stored like any other, so the preferences do not keep 7.
    EXPECT_EQ(preferences.getInt(QStringLiteral("current_api_url_index")), 0);

    // With no plain-HTTP entry at all, the TLS switch is an ordinary one.
    QStringList allTls;
    // The list has the usual eight entries, so it differs from the built-in one in its schemes and
    // not in its length.
    for (int i = 0; i < 8; ++i) {
        allTls.append(QStringLiteral("https://api%1.kelmar.invalid").arg(i));
    }
    auto tlsOnly = make(allTls);
    // Still true: finding no plain-HTTP server does not make the switch fail, it moves from 0 to 1
    // like any other.
    EXPECT_TRUE(HttpClientTestAccess::switchToHttpServer(*tlsOnly));
    EXPECT_EQ(tlsOnly->currentIndex(), 1);

    // The length is checked at construction, so a client with a single server never comes to
    // exist.
    EXPECT_THROW(make(QStringList { QStringLiteral("http://127.0.0.1:1") }), std::invalid_argument);
}

TEST(ApiServers, TheShippedListIsValidAndStaysOnThisMachine)
{
    ManualClock clock;
    AppLogger logger(clock);
    // The list is read from the source tree, not from an installed copy, so an edit to the asset
    // is checked directly.
    const QStringList servers
        = apiservers::load(QStringLiteral(KELMAR_SOURCE_DIR "/assets/config/api_servers.json"), logger);
    // validate answers with something only when it objects to the list, so an empty answer means a
    // valid one.
    EXPECT_FALSE(apiservers::validate(servers));
    for (const auto &server : servers) {
        // Only the host is compared, so ports and schemes do not matter. Names under .invalid are
        // reserved and never resolve, and 127.* is loopback.
        const QString host = QUrl(server).host();
        EXPECT_TRUE(host.endsWith(QStringLiteral(".invalid")) || host.startsWith(QStringLiteral("127.")))
            << server.toStdString();
    }
    // The shipped file and the built-in list must be changed together. A difference between them
    // would make the servers in use depend on whether the file could be read.
    EXPECT_EQ(servers, apiservers::builtInDefaults());
}

TEST(ApiServers, AFileOfTheWrongShapeFallsBackToTheBuiltInList)
{
    QTemporaryDir dir;
    ManualClock clock;
    AppLogger logger(clock);
    // The adjacent raw strings join into one JSON text with eight servers, plain HTTP at positions
    // 2 and 3. The longer bad samples below are this list with just its first entry spoiled.
    const QByteArray good
        = R"({"servers":["https://a.invalid","https://b.invalid","http://127.0.0.1:8383","http://127.0.0.1:8384",)"
          R"("https://c.invalid","https://d.invalid","https://e.invalid","https://f.invalid"]})";
    const QString goodFile = testfs::write(dir.filePath(QStringLiteral("good.json")), good);
    EXPECT_EQ(apiservers::load(goodFile, logger).at(3), QStringLiteral("http://127.0.0.1:8384"));

    // Each sample breaks one rule: text that does not parse, too few servers, the wrong scheme in
    // the first entry, and a path after the first host.
    const QByteArray bad[] = {
        "not json",
        R"({"servers":["https://a.invalid"]})",
        // A plain-HTTP entry where TLS belongs.
        R"({"servers":["http://a.invalid","https://b.invalid","http://127.0.0.1:8383","http://127.0.0.1:8384",)"
        R"("https://c.invalid","https://d.invalid","https://e.invalid","https://f.invalid"]})",
        // A path on a base URL.
        R"({"servers":["https://a.invalid/api","https://b.invalid","http://127.0.0.1:8383","http://127.0.0.1:8384",)"
        R"("https://c.invalid","https://d.invalid","https://e.invalid","https://f.invalid"]})",
    };
    for (const auto &content : bad) {
        const QString file = testfs::write(dir.filePath(QStringLiteral("bad.json")), content);
        // The whole list is replaced, not just the bad entry: one wrong server out of eight gives
        // up the other seven as well.
        EXPECT_EQ(apiservers::load(file, logger), apiservers::builtInDefaults()) << content.toStdString();
    }
    // A missing file is handled like a malformed one and does not throw.
    EXPECT_EQ(apiservers::load(dir.filePath(QStringLiteral("missing.json")), logger), apiservers::builtInDefaults());
    // Each fallback leaves one record in the HTTP log: four bad samples and the missing file make
    // five. The good file was loaded with the same logger, so the count also shows that a valid
    // list logs nothing there.
    EXPECT_EQ(logger.history(LogType::http).size(), std::size(bad) + 1);
}
// The system proxy points at the program's own core while it is connected, and Qt hands a
// manager without a proxy of its own the system's (WinINet's, the environment's, the
// desktop's): the account requests set none. (Loopback, where the tests' servers are, never
// takes a proxy, so only the setting itself can be checked here.)
TEST(HttpTransport, TakesNoProxy)
{
    const HttpTransport transport;
    // NoProxy has to be set explicitly. An untouched QNetworkAccessManager reports DefaultProxy,
    // which follows the application's or the system's setting.
    EXPECT_EQ(transport.proxy().type(), QNetworkProxy::NoProxy);
}
} // namespace
