#pragma once

#include "account_store.h"
#include "fault_injector.h"
#include "sandbox_json.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QUrlQuery>

#include <memory>

class Catalog;
class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponder;
class QSslCertificate;
class QSslKey;

// What the sandbox keeps of a request once the server has handed it over.
struct SandboxRequest {
    bool isGet = false;
    bool isPost = false;
    bool isDelete = false;
    QString path;
    QUrlQuery query;
    QByteArray body;
    QByteArray authorization;
};

struct SandboxReply {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
};

// Serves the account API, the pages and the /__sandbox/ control endpoints on loopback, over
// plain HTTP and, when given a certificate, HTTPS. Logs one line per request: method, path
// and status, never a query, a header or a body.
class SandboxServer : public QObject
{
public:
    SandboxServer(
        AccountStore &accounts, Catalog &catalog, FaultInjector &faults, bool quiet, QObject *parent = nullptr);
    ~SandboxServer() override;

    // Returns the port (useful with 0), or 0 when it cannot listen.
    quint16 listenHttp(quint16 port);
    quint16 listenHttps(quint16 port, const QSslCertificate &certificate, const QSslKey &key);

private:
    void attach(QHttpServer &server);
    void handle(const QHttpServerRequest &request, QHttpServerResponder &&responder);
    void finish(const SandboxRequest &request, const std::shared_ptr<QHttpServerResponder> &responder,
        const std::optional<Fault> &fault);
    SandboxReply serve(const SandboxRequest &request);
    SandboxReply serveAdmin(const SandboxRequest &request);
    // The account behind the bearer token, or the 401 reply to send instead.
    const SandboxAccount *authorize(const SandboxRequest &request, SandboxReply &refusal) const;
    void send(QHttpServerResponder &responder, const SandboxReply &reply, const SandboxRequest &request);

    AccountStore &m_accounts;
    Catalog &m_catalog;
    FaultInjector &m_faults;
    bool m_quiet;
    std::unique_ptr<QHttpServer> m_http;
    std::unique_ptr<QHttpServer> m_https;
    QHash<QString, int> m_hits;
};
