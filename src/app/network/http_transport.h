#pragma once

#include "http_request.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkProxy;

// How long each stage of a request may take. The receive time-out is an inactivity limit:
// it starts when the request has been sent and restarts whenever response data arrives, so a
// server that sends a byte now and then would keep it alive for ever; the total limit ends
// any request that has not finished in that time, however busy it looks.
struct HttpTimeouts {
    std::chrono::milliseconds connect { 5000 };
    std::optional<std::chrono::milliseconds> receive { std::chrono::milliseconds(3000) };
    std::optional<std::chrono::milliseconds> send { std::chrono::milliseconds(3000) };
    std::optional<std::chrono::milliseconds> total { std::chrono::milliseconds(20000) };
};

// Sends one JSON request and classifies its failure. Certificates are checked against the
// system's trust store and never waved through. Default headers: JSON content and JSON accepted.
// Requests go direct, never through a proxy.
class HttpTransport
{
public:
    explicit HttpTransport(HttpTimeouts timeouts = {});
    HttpTransport(const HttpTransport &) = delete;
    HttpTransport &operator=(const HttpTransport &) = delete;
    ~HttpTransport();

    // No account reply comes near this; a larger one is not an account server's and is cut
    // off as it arrives instead of being held in memory whole.
    static constexpr qint64 kMaxReplyBytes = 8 * 1024 * 1024;

    // Returns the response of a 2xx status; throws HttpTransportError for anything else.
    QCoro::Task<HttpResponse> send(QString baseUrl, HttpRequest request);

    [[nodiscard]] const HttpTimeouts &timeouts() const { return m_timeouts; }
    [[nodiscard]] QNetworkProxy proxy() const;
    [[nodiscard]] static QUrl buildUrl(const QString &baseUrl, const HttpRequest &request);
    // JSON when the bytes are JSON, else the text itself as a JSON string. Throws
    // JsonDepthError for JSON nested deeper than json::kMaxDepth.
    [[nodiscard]] static Json decodeBody(const QByteArray &bytes);

private:
    HttpTimeouts m_timeouts;
    std::unique_ptr<QNetworkAccessManager> m_manager;
};
