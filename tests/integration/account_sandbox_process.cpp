/*
 * Launches the sandbox executable on ports that the system picks, learns those ports from its
 * standard output, and then steers it over HTTP. The constructor does all the launching: with TLS
 * an openssl run first writes a certificate and key, then the process starts and its lines are
 * read until it reports that it is ready. A failure on this path does not throw but leaves a text
 * in m_error, so a test checks startError() before it uses a URL. The control helpers all go
 * through controlAsync(), which does throw when a request fails.
 */
#include "account_sandbox_process.h"

#include "account_block_on.h"
#include "required_programs.h"

#include <QCoroNetworkReply>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

#include <stdexcept>

using accounttest::blockOn;

AccountSandbox::AccountSandbox()
    : AccountSandbox(Options {})
{
}

AccountSandbox::AccountSandbox(Options options)
{
    // Without the certificate the TLS arguments would name files that do not exist, so nothing is
    // started and m_error keeps the reason set by makeCertificate().
    if (options.tls && !makeCertificate()) {
        return;
    }
    start(options);
}

AccountSandbox::~AccountSandbox()
{
    // A polite request comes first and a kill after three seconds. The child is ended here while
    // m_dir still exists, because members are destroyed only after this body has run.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
}

bool AccountSandbox::makeCertificate()
{
    // The returned text doubles as the error message, and an empty one means that openssl was
    // found.
    m_error = missingPrograms({ "openssl" });
    if (!m_error.isEmpty()) {
        return false;
    }
    QProcess openssl;
    // With both channels merged, readAll() below also returns what openssl wrote to standard
    // error, which is where its complaints go.
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    // The key is left unencrypted by -nodes, so no passphrase is asked for. The subjectAltName
    // entry is what lets a client match the certificate against the address 127.0.0.1.
    openssl.start(QStringLiteral("openssl"),
        { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
            QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
            QStringLiteral("-keyout"), m_dir.filePath(QStringLiteral("key.pem")), QStringLiteral("-out"),
            certificateFile(), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
            QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
            QStringLiteral("subjectAltName=IP:127.0.0.1") });
    // waitForFinished() is also false when openssl could not be started or needs more than 30
    // seconds.
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
        m_error = QStringLiteral("openssl failed: ") + QString::fromLocal8Bit(openssl.readAll());
        return false;
    }
    return true;
}

QString AccountSandbox::certificateFile() const { return m_dir.filePath(QStringLiteral("cert.pem")); }

bool AccountSandbox::start(const Options &options)
{
    // Port 0 lets the system choose a free port, so sandboxes running in parallel do not collide.
    // The real number is read from the output below.
    QStringList arguments { QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--quiet"),
        QStringLiteral("--watch-stdin") };
    if (options.tls) {
        arguments << QStringLiteral("--tls-port") << QStringLiteral("0") << QStringLiteral("--cert")
                  << certificateFile() << QStringLiteral("--key") << m_dir.filePath(QStringLiteral("key.pem"));
    }
    arguments << options.extraArguments;
    // Errors go straight to the test's own standard error, while standard output stays readable
    // here for the port lines.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(KELMAR_ACCOUNT_SANDBOX), arguments);
    if (!m_process.waitForStarted(10000)) {
        m_error = QStringLiteral("cannot start the sandbox: ") + m_process.errorString();
        return false;
    }
    static const QRegularExpression http(QStringLiteral("listening on http://127\\.0\\.0\\.1:(\\d+)"));
    static const QRegularExpression https(QStringLiteral("listening on https://127\\.0\\.0\\.1:(\\d+)"));
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < 15000) {
        // Only whole lines are taken; a partial one stays buffered until its line break arrives.
        while (m_process.canReadLine()) {
            const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
            if (const auto match = http.match(line); match.hasMatch()) {
                m_httpPort = static_cast<quint16>(match.captured(1).toUInt());
            } else if (const auto tlsMatch = https.match(line); tlsMatch.hasMatch()) {
                m_httpsPort = static_cast<quint16>(tlsMatch.captured(1).toUInt());
            } else if (line == QStringLiteral("account-sandbox: ready")) {
                return true;
            }
        }
        // A sandbox that exits early ends the wait at once instead of using up the 15 seconds. Its
        // buffered lines have been read by then.
        if (m_process.state() == QProcess::NotRunning) {
            break;
        }
        m_process.waitForReadyRead(200);
    }
    m_error = QStringLiteral("the sandbox did not get ready");
    return false;
}

QString AccountSandbox::httpUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_httpPort); }

QString AccountSandbox::httpsUrl() const { return QStringLiteral("https://127.0.0.1:%1").arg(m_httpsPort); }

// The parameters are taken by value because a suspended coroutine must own what it uses after it
// resumes.
QCoro::Task<Json> AccountSandbox::controlAsync(QByteArray method, QString command, std::optional<Json> body)
{
    // The manager is declared before the reply, so the reply is deleted first and the manager does
    // not delete it a second time as its parent.
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(httpUrl() + QStringLiteral("/__sandbox/") + command));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    const QByteArray payload = body ? json::dump(*body).toUtf8() : QByteArray();
    std::unique_ptr<QNetworkReply> reply(manager.sendCustomRequest(request, method, payload));
    co_await reply.get();
    // The body is read before the error check so that the exception can carry the sandbox's own
    // explanation.
    const QByteArray answer = reply->readAll();
    if (reply->error() != QNetworkReply::NoError) {
        throw std::runtime_error("sandbox control " + command.toStdString() + " failed: " + answer.toStdString());
    }
    co_return json::parse(answer);
}

Json AccountSandbox::control(const QByteArray &method, const QString &command, const std::optional<Json> &body)
{
    return blockOn(controlAsync(method, command, body));
}

void AccountSandbox::addFault(const Json &spec) { control("POST", QStringLiteral("faults"), spec); }

void AccountSandbox::clearFaults() { control("DELETE", QStringLiteral("faults")); }

int AccountSandbox::hits(const QString &path)
{
    const Json state = control("GET", QStringLiteral("state"));
    const auto it = state["hits"].find(path.toStdString());
    // A path without an entry counts as 0 hits.
    return it == state["hits"].end() ? 0 : it->get<int>();
}

int AccountSandbox::expireTokens() { return control("POST", QStringLiteral("expire-tokens"))["expired"].get<int>(); }

QStringList AccountSandbox::issuedTokens()
{
    QStringList tokens;
    const Json answer = control("GET", QStringLiteral("tokens"));
    for (const auto &token : answer["tokens"]) {
        tokens.append(QString::fromStdString(token.get<std::string>()));
    }
    return tokens;
}

void AccountSandbox::setLoginShape(const QString &shape)
{
    control("POST", QStringLiteral("settings"), Json { { "login_shape", shape.toStdString() } });
}
