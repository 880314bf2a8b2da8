#pragma once

#include "http_request.h"
#include "http_transport.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <optional>

class AppLogger;
class Clock;
class ErrorHandlerService;
class HttpException;
class HttpTransportError;
class SharedPreferencesUtil;

// The one channel to the account service. Owns the choice among the eight servers (kept across
// runs), puts the bearer token on requests, unwraps the service's envelope, and recovers from
// failures: a silent re-login on 401, up to three retries on other servers (plain HTTP first
// when TLS is what failed), then the network-error dialog.
class HttpClient
{
public:
    static constexpr int kMaxRetries = 3;
    static constexpr std::chrono::milliseconds kRetryPause { 1000 };
    static constexpr int kReloginAttempts = 8;
    static inline const QString kLoginPath = QStringLiteral("/api/client/v3/login");

    // `servers` must hold exactly eight base URLs (std::invalid_argument otherwise).
    HttpClient(QStringList servers, SharedPreferencesUtil &preferences, ErrorHandlerService &errors, AppLogger &logger,
        Clock &clock, HttpTimeouts timeouts = {});
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;
    ~HttpClient();

    // The servers come from the deployment file in the program's asset directory.
    static HttpClient &getInstance();

    // Applies the server index kept from the last run. Later calls do nothing.
    QCoro::Task<> init();
    void updateBaseUrl(const QString &url);

    // The decoded body of a 2xx response (the whole envelope). Throws HttpException for a
    // "ret" 0 envelope, HttpTransportError when the transport failed and recovery gave up.
    QCoro::Task<Json> get(QString path, std::optional<QVariantMap> queryParameters = std::nullopt);
    QCoro::Task<Json> post(QString path, std::optional<Json> data = std::nullopt);

    [[nodiscard]] bool isInitialized() const { return m_initialized; }
    [[nodiscard]] const QStringList &servers() const { return m_servers; }
    [[nodiscard]] QString baseUrl() const { return m_baseUrl; }
    [[nodiscard]] int currentIndex() const { return m_currentIndex; }
    [[nodiscard]] int retryCount() const { return m_retryCount; }
    [[nodiscard]] bool isReloginInProgress() const { return m_reloginInProgress; }

private:
    friend class HttpClientTestAccess;

    // The request, response and error hooks around one transport call.
    QCoro::Task<HttpResponse> dispatch(HttpRequest request);
    void onRequest(HttpRequest &request);
    void onResponse();
    QCoro::Task<HttpResponse> onError(HttpTransportError failure);

    Json _handleResponse(const HttpResponse &response);
    bool _switchToNextServer();
    bool _switchToHttpServer();
    [[nodiscard]] bool _isSSLRelatedError(const HttpTransportError &failure) const;
    QCoro::Task<HttpResponse> _retryWithoutDnsResolve(HttpRequest request);
    QCoro::Task<bool> _relogin();
    QCoro::Task<bool> reloginAttempt(QString email, QString password);

    void storeIndex();

    QStringList m_servers;
    SharedPreferencesUtil &m_preferences;
    ErrorHandlerService &m_errors;
    AppLogger &m_logger;
    Clock &m_clock;
    HttpTimeouts m_timeouts;
    HttpTransport m_transport;

    QString m_baseUrl;
    int m_currentIndex = 0;
    int m_retryCount = 0;
    bool m_reloginInProgress = false;
    bool m_initialized = false;
};
