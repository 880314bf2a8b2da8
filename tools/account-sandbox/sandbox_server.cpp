/*
 * Answers HTTP and HTTPS requests through one chain: each server passes its requests to handle(),
 * which copies what is needed and sends control commands straight to serveAdmin(). Other requests
 * are counted, matched against the injected faults and, after a possible delay, reach finish(),
 * which either plays the fault or lets serve() build the normal answer. Apart from dropped
 * connections, replies leave through send(), which also logs them. Both servers share the same
 * accounts, catalog, faults and hit counts, so a fault set over one applies to the other.
 */
#include "sandbox_server.h"

#include "catalog.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>

#include <cstdio>

using sandboxjson::failure;
using sandboxjson::success;

namespace
{
// Requests under this prefix skip hit counting and faults, so a fault cannot block the command
// that clears it.
const QString kAdminPrefix = QStringLiteral("/__sandbox/");

SandboxReply json(const Json &body, int status = 200)
{
    return SandboxReply { status, sandboxjson::bytes(body), "application/json" };
}

// What a web application reads from a query: pairs split at "&" and the first "=", with "+"
// as a space and percent-escapes decoded.
Json formDecoded(const QByteArray &query)
{
    // For example "a=1+2&b&c=x%3Dy=z" gives a "1 2", b "" and c "x=y=z". A repeated name keeps its
    // last value, and empty pieces, as in "a=1&&b=2", are skipped.
    Json params = Json::object();
    for (const QByteArray &pair : query.split('&')) {
        if (pair.isEmpty()) {
            continue;
        }
        const qsizetype equals = pair.indexOf('=');
        QByteArray name = equals < 0 ? pair : pair.left(equals);
        QByteArray value = equals < 0 ? QByteArray() : pair.mid(equals + 1);
        // Plus signs are replaced before the escapes are decoded; the other way round, "%2B" would
        // end up as a space instead of a plus.
        name.replace('+', ' ');
        value.replace('+', ' ');
        params[QByteArray::fromPercentEncoding(name).toStdString()]
            = QByteArray::fromPercentEncoding(value).toStdString();
    }
    return params;
}

SandboxReply html(const QByteArray &page) { return SandboxReply { 200, page, "text/html; charset=utf-8" }; }

// Header names are compared without regard to case, as HTTP requires. The first match wins; an
// absent header gives empty bytes, which authorize() treats as not logged in.
QByteArray header(const QHttpServerRequest &request, const QByteArray &name)
{
    for (const auto &[key, value] : request.headers()) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

// Used for the log only. A method shown as OTHER matches no branch of serve() or serveAdmin() and
// ends in their 404.
QString methodName(const SandboxRequest &request)
{
    return request.isGet   ? QStringLiteral("GET")
        : request.isPost   ? QStringLiteral("POST")
        : request.isDelete ? QStringLiteral("DELETE")
                           : QStringLiteral("OTHER");
}
} // namespace

// The three stores are kept by reference, not owned, and must outlive the server. No port is open
// until a listen method is called.
SandboxServer::SandboxServer(
    AccountStore &accounts, Catalog &catalog, FaultInjector &faults, bool quiet, QObject *parent)
    : QObject(parent)
    , m_accounts(accounts)
    , m_catalog(catalog)
    , m_faults(faults)
    , m_quiet(quiet)
{
}

// Defined here because the unique_ptr members need the full QHttpServer type to delete it, and the
// header only declares it.
SandboxServer::~SandboxServer() = default;

quint16 SandboxServer::listenHttp(quint16 port)
{
    m_http = std::make_unique<QHttpServer>();
    attach(*m_http);
    return m_http->listen(QHostAddress::LocalHost, port);
}

quint16 SandboxServer::listenHttps(quint16 port, const QSslCertificate &certificate, const QSslKey &key)
{
    m_https = std::make_unique<QHttpServer>();
    // The certificate must be set before listen(), which decides then whether connections are
    // encrypted.
    m_https->sslSetup(certificate, key);
    attach(*m_https);
    return m_https->listen(QHostAddress::LocalHost, port);
}

void SandboxServer::attach(QHttpServer &server)
{
    // No routes: every request goes through one handler, so faults and delays apply alike.
    server.setMissingHandler([this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
        handle(request, std::move(responder));
    });
}

void SandboxServer::handle(const QHttpServerRequest &request, QHttpServerResponder &&responder)
{
    // The request is only valid during this call, while a delayed answer is made later, so
    // everything needed is copied.
    SandboxRequest copy;
    copy.isGet = request.method() == QHttpServerRequest::Method::Get;
    copy.isPost = request.method() == QHttpServerRequest::Method::Post;
    copy.isDelete = request.method() == QHttpServerRequest::Method::Delete;
    copy.path = request.url().path();
    copy.query = request.query();
    copy.body = request.body();
    copy.authorization = header(request, "Authorization");

    // A responder can be moved but not copied; sharing it lets the timer's lambda keep it alive
    // until the answer is written.
    auto shared = std::make_shared<QHttpServerResponder>(std::move(responder));
    if (copy.path.startsWith(kAdminPrefix)) {
        send(*shared, serveAdmin(copy), copy);
        return;
    }
    // Counted before the fault is looked up, so dropped and failed requests show in the hits as
    // well.
    ++m_hits[copy.path];
    const std::optional<Fault> fault = m_faults.take(copy.path);
    if (!fault || fault->delayMs <= 0) {
        finish(copy, shared, fault);
        return;
    }
    // The client may give up while we wait; its socket is then gone and nothing is sent.
    QPointer<QTcpSocket> socket = shared->socket();
    // The timer is bound to this object and does not fire once the server is destroyed. The
    // QPointer turns null when the socket is deleted, so the check does not touch a dead one.
    QTimer::singleShot(fault->delayMs, this, [this, copy, shared, fault, socket] {
        if (socket && socket->state() == QAbstractSocket::ConnectedState) {
            finish(copy, shared, fault);
        }
    });
}

// Each fault branch returns, so exactly one outcome happens per request. A fault that only delays
// matches none of them and reaches serve() at the end.
void SandboxServer::finish(const SandboxRequest &request, const std::shared_ptr<QHttpServerResponder> &responder,
    const std::optional<Fault> &fault)
{
    if (fault && fault->drop) {
        if (!m_quiet) {
            QTextStream(stdout) << methodName(request) << ' ' << request.path << " dropped" << Qt::endl;
        }
        // abort() closes at once without writing anything, so the client sees the connection end
        // with no status line.
        responder->socket()->abort();
        return;
    }
    if (fault && fault->status) {
        // A given body is sent as it is, even with an error status. Without one, status 503 and no
        // message give {"ret": 0} with a default text that names 503.
        const QByteArray body = fault->body.value_or(
            sandboxjson::bytes(failure(fault->msg.value_or(QStringLiteral("沙箱注入的 HTTP %1").arg(*fault->status)))));
        send(*responder, SandboxReply { *fault->status, body, "application/json" }, request);
        return;
    }
    if (fault && fault->ret0) {
        Json body { { "ret", 0 } };
        // Without a message the key is left out altogether, not sent empty, so a client also meets
        // a failure that has no text.
        if (fault->msg) {
            body["msg"] = sandboxjson::str(*fault->msg);
        }
        send(*responder, json(body), request);
        return;
    }
    if (fault && fault->body) {
        // Parsed only to choose the content type; the bytes go out unchanged either way.
        const bool isJson = sandboxjson::parse(*fault->body).has_value();
        send(*responder, SandboxReply { 200, *fault->body, isJson ? "application/json" : "text/plain; charset=utf-8" },
            request);
        return;
    }
    send(*responder, serve(request), request);
}

// On a null result `refusal` holds the 401 reply and the caller must return it; on success it is
// left untouched. The scheme is matched exactly, including case and the space after it.
const SandboxAccount *SandboxServer::authorize(const SandboxRequest &request, SandboxReply &refusal) const
{
    const QByteArray prefix = "Bearer ";
    if (!request.authorization.startsWith(prefix)) {
        refusal = json(failure(QStringLiteral("未登录")), 401);
        return nullptr;
    }
    const QString token = QString::fromLatin1(request.authorization.mid(prefix.size()).trimmed());
    const SandboxAccount *account = m_accounts.accountForToken(token);
    if (!account) {
        refusal = json(failure(QStringLiteral("登录已过期，请重新登录")), 401);
    }
    return account;
}

SandboxReply SandboxServer::serve(const SandboxRequest &request)
{
    const QString &path = request.path;
    const std::optional<Json> body = sandboxjson::parse(request.body);
    // A body that is absent, malformed or not an object counts as an empty object, so the handlers
    // see missing fields rather than a parse error.
    const Json fields = body && body->is_object() ? *body : Json::object();
    SandboxReply refusal;

    if (path == QStringLiteral("/api/client/v3/login") && request.isPost) {
        const auto email = sandboxjson::text(fields, "email");
        const auto password = sandboxjson::text(fields, "password");
        if (!email || !password || email->isEmpty() || password->isEmpty()) {
            // Refused logins answer with HTTP 200 and "ret" 0; only a missing or unknown token
            // gives 401.
            return json(failure(QStringLiteral("请输入邮箱和密码")));
        }
        const auto token = m_accounts.login(*email, *password);
        if (!token) {
            return json(failure(QStringLiteral("邮箱或密码错误")));
        }
        // The account is looked up through the token just issued, which relies on login() having
        // made it live. The catalog builds the whole reply here, so it is not wrapped in
        // success().
        return json(m_catalog.loginReply(*m_accounts.accountForToken(*token), *token));
    }
    if (path == QStringLiteral("/api/client/v2/register") && request.isPost) {
        // Missing fields are passed on as empty strings, leaving registerAccount() to judge them;
        // the text it returns, if any, becomes the failure message.
        const auto problem = m_accounts.registerAccount(sandboxjson::text(fields, "email").value_or(QString()),
            sandboxjson::text(fields, "password").value_or(QString()),
            sandboxjson::text(fields, "name").value_or(QString()));
        return json(problem ? failure(*problem) : success(Json::object(), QStringLiteral("注册成功")));
    }
    if (path == QStringLiteral("/api/client/v3/version") && request.isGet) {
        return json(success(m_catalog.version()));
    }
    if (path == QStringLiteral("/api/client/v3/getconfig") && request.isGet) {
        return json(success(m_catalog.sysConfig()));
    }
    if (path == QStringLiteral("/api/client/v3/logout") && request.isPost) {
        if (!authorize(request, refusal)) {
            return refusal;
        }
        // 7 is the length of "Bearer "; authorize() has already checked that prefix, so this is
        // the same token it looked up.
        m_accounts.logout(QString::fromLatin1(request.authorization.mid(7).trimmed()));
        return json(success(Json::object(), QStringLiteral("已退出登录")));
    }
    if (path == QStringLiteral("/api/client/v4/nodes") && request.isGet) {
        if (!authorize(request, refusal)) {
            return refusal;
        }
        return json(
            success(m_catalog.nodes(request.query.queryItemValue(QStringLiteral("vless")) == QStringLiteral("1"))));
    }
    if (path == QStringLiteral("/api/client/v4/userinfo") && request.isGet) {
        const SandboxAccount *account = authorize(request, refusal);
        return account ? json(success(m_catalog.userInfo(*account))) : refusal;
    }
    if (path == QStringLiteral("/api/client/v3/authUser") && request.isGet) {
        if (!authorize(request, refusal)) {
            return refusal;
        }
        return json(success(m_catalog.authUserNode()));
    }
    // Echoes the query it was opened with, as sent and as a web application decodes it.
    if (path == QStringLiteral("/pages/echo") && request.isGet) {
        // Fully encoded text is plain ASCII, so toLatin1() loses nothing and the escapes reach
        // formDecoded() intact. This branch must stay ahead of the general page lookup, which
        // would also match the path.
        const QByteArray raw = request.query.query(QUrl::FullyEncoded).toLatin1();
        return json(Json { { "query", raw.toStdString() }, { "params", formDecoded(raw) } });
    }
    if (path.startsWith(QStringLiteral("/pages/")) && request.isGet) {
        // An unknown page name falls through to the 404 below.
        if (const auto page = m_catalog.page(path.mid(7))) {
            return html(*page);
        }
    }
    return json(failure(QStringLiteral("接口不存在")), 404);
}

// Control replies use an "error" key with a 4xx status instead of the "ret" envelope of the
// account API.
SandboxReply SandboxServer::serveAdmin(const SandboxRequest &request)
{
    const QString command = request.path.mid(kAdminPrefix.size());
    const std::optional<Json> body = sandboxjson::parse(request.body);

    if (command == QStringLiteral("state") && request.isGet) {
        Json hits = Json::object();
        for (auto it = m_hits.cbegin(); it != m_hits.cend(); ++it) {
            hits[sandboxjson::str(it.key())] = it.value();
        }
        return json(Json { { "hits", hits }, { "tokens_issued", m_accounts.issuedTokens().size() },
            { "live_tokens", m_accounts.liveTokenCount() }, { "faults", m_faults.toJson() } });
    }
    if (command == QStringLiteral("tokens") && request.isGet) {
        Json tokens = Json::array();
        for (const auto &token : m_accounts.issuedTokens()) {
            tokens.push_back(sandboxjson::str(token));
        }
        return json(Json { { "tokens", tokens } });
    }
    if (command == QStringLiteral("faults") && request.isPost) {
        if (!body) {
            return json(Json { { "error", "body must be JSON" } }, 400);
        }
        try {
            // A single spec is wrapped in an array so that both forms share the loop. Specs take
            // effect one by one: if the second of three is bad, the first stays set and the third
            // is not tried.
            const Json specs = body->is_array() ? *body : Json::array({ *body });
            for (const auto &spec : specs) {
                if (const auto problem = m_faults.add(spec)) {
                    return json(Json { { "error", sandboxjson::str(*problem) } }, 400);
                }
            }
        } catch (const Json::exception &error) {
            return json(Json { { "error", error.what() } }, 400);
        }
        return json(Json { { "faults", m_faults.toJson() } });
    }
    if (command == QStringLiteral("faults") && request.isDelete) {
        m_faults.clear();
        return json(Json { { "faults", Json::object() } });
    }
    if (command == QStringLiteral("expire-tokens") && request.isPost) {
        return json(Json { { "expired", m_accounts.expireAllTokens() } });
    }
    if (command == QStringLiteral("settings") && request.isPost) {
        if (!body || !body->is_object()) {
            return json(Json { { "error", "body must be a JSON object" } }, 400);
        }
        // Each setting is optional and applied in turn. text() gives nothing for a value that is
        // not a string, so such a value is ignored, while an unknown name is answered with 400.
        if (const auto shape = sandboxjson::text(*body, "login_shape")) {
            const auto parsed = loginShapeFromName(*shape);
            if (!parsed) {
                return json(Json { { "error", "login_shape is token, access_token or flat" } }, 400);
            }
            m_catalog.setLoginShape(*parsed);
        }
        if (const auto update = sandboxjson::text(*body, "update")) {
            if (!m_catalog.offerUpdate(*update)) {
                return json(Json { { "error", "update is none, optional or forced" } }, 400);
            }
        }
        if (const auto version = body->find("version"); version != body->end() && version->is_object()) {
            m_catalog.mergeVersion(*version);
        }
        return json(Json { { "ok", true } });
    }
    return json(Json { { "error", "unknown sandbox command" } }, 404);
}

void SandboxServer::send(QHttpServerResponder &responder, const SandboxReply &reply, const SandboxRequest &request)
{
    if (!m_quiet) {
        QTextStream(stdout) << methodName(request) << ' ' << request.path << ' ' << reply.status << Qt::endl;
    }
    // The cast lets an injected status through even if the enum has no name for it.
    responder.write(reply.body, { { "Content-Type", reply.contentType } },
        static_cast<QHttpServerResponder::StatusCode>(reply.status));
}
