// The sandbox itself: what the client tests rely on beyond the API (HTTPS with the given
// certificate, control endpoints, command-line faults).

#include "account_block_on.h"
#include "account_sandbox_process.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <gtest/gtest.h>

using accounttest::blockOn;

namespace
{
// Holds copies of what the tests need, because the reply is gone once fetch() ends. The status is
// 0 when no HTTP response arrived, as after a failed TLS handshake.
struct Answer {
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
};

// Unlike the sandbox's control calls, this does not throw on an error status, so the tests can
// check 400, 401 or 503 directly.
QCoro::Task<Answer> fetch(QNetworkRequest request, QByteArray method = "GET", QByteArray body = {})
{
    QNetworkAccessManager manager;
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    std::unique_ptr<QNetworkReply> reply(manager.sendCustomRequest(request, method, body));
    co_await reply.get();
    co_return Answer { reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->error(),
        reply->readAll() };
}

TEST(SandboxTool, ServesHttpsWithTheGivenCertificate)
{
    AccountSandbox sandbox(AccountSandbox::Options { true, {} });
    ASSERT_TRUE(sandbox.startError().isEmpty()) << sandbox.startError().toStdString();
    QNetworkRequest request(QUrl(sandbox.httpsUrl() + QStringLiteral("/api/client/v3/version")));

    // Not trusted by the system...
    EXPECT_EQ(blockOn(fetch(request)).error, QNetworkReply::SslHandshakeFailedError);

    // ...but a client that trusts this certificate gets the envelope.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // Replaces the list of authorities with this one certificate, which suffices because a
    // self-signed certificate is its own issuer. It applies only to this request; the default
    // configuration stays as it was.
    tls.setCaCertificates(QSslCertificate::fromPath(sandbox.certificateFile()));
    request.setSslConfiguration(tls);
    const Answer answer = blockOn(fetch(request));
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(json::parse(answer.body)["data"]["appversion"], "2.2.3");
}

TEST(SandboxTool, FaultsFromTheCommandLineAndBadControlRequests)
{
    // The fault is given at launch, so it is in force before any control call. With "times" at 1,
    // the first request gets 503 and the second 200.
    AccountSandbox sandbox(AccountSandbox::Options { false,
        { QStringLiteral("--fault"), QStringLiteral(R"({"path":"/api/client/v3/version","status":503,"times":1})") } });
    ASSERT_TRUE(sandbox.startError().isEmpty()) << sandbox.startError().toStdString();
    const QNetworkRequest version(QUrl(sandbox.httpUrl() + QStringLiteral("/api/client/v3/version")));
    EXPECT_EQ(blockOn(fetch(version)).status, 503);
    EXPECT_EQ(blockOn(fetch(version)).status, 200);

    const QNetworkRequest faults(QUrl(sandbox.httpUrl() + QStringLiteral("/__sandbox/faults")));
    // Four ways to be refused: text that is not JSON, a missing path, a status below 100, the
    // lowest HTTP code, and a "drop" that is a string. Each must give 400.
    for (const QByteArray &body : { QByteArray("not json"), QByteArray(R"({"status":500})"),
             QByteArray(R"({"path":"/x","status":99})"), QByteArray(R"({"path":"/x","drop":"yes"})") }) {
        EXPECT_EQ(blockOn(fetch(faults, "POST", body)).status, 400) << body.toStdString();
    }
    EXPECT_EQ(blockOn(fetch(QNetworkRequest(QUrl(sandbox.httpUrl() + QStringLiteral("/pages/nowhere"))))).status, 404);
    // Protected endpoints want a token.
    const Answer anonymous
        = blockOn(fetch(QNetworkRequest(QUrl(sandbox.httpUrl() + QStringLiteral("/api/client/v4/nodes")))));
    // The refusal carries the 401 status and still has a JSON body, whose "ret" is 0.
    EXPECT_EQ(anonymous.status, 401);
    EXPECT_EQ(json::parse(anonymous.body)["ret"], 0);
}
} // namespace
