#include "http_client.h"

#include "api_servers.h"
#include "app/base/clock.h"
#include "app/base/single_instance.h"
#include "app/core/app_logger.h"
#include "app/core/path_manager.h"
#include "app/utils/shared_preferences_util.h"
#include "error_handler_service.h"
#include "http_exception.h"
#include "http_transport_error.h"

#include <QDir>

#include <stdexcept>

namespace
{
const QString kTokenKey = QStringLiteral("token");
const QString kEmailKey = QStringLiteral("user_email");
const QString kPasswordKey = QStringLiteral("user_password");
const QString kIndexKey = QStringLiteral("current_api_url_index");

// Paths that are meant to be called without a token.
const QStringList kPublicPaths = {
    QStringLiteral("/api/client/v3/version"),
    QStringLiteral("/api/client/v3/login"),
    QStringLiteral("/api/client/v2/register"),
    QStringLiteral("/api/client/v3/forgot-password"),
    QStringLiteral("/api/client/v3/reset-password"),
};

const QString kRegisterPath = QStringLiteral("/api/client/v2/register");

// A request whose bytes went out and whose answer did not come back may have been carried out.
bool mayHaveBeenCarriedOut(const HttpTransportError &failure)
{
    // A connect timeout is left out: without a connection no request was sent, so repeating it
    // cannot do the work twice.
    return failure.category() == TransportErrorCategory::receiveTimeout
        || failure.category() == TransportErrorCategory::sendTimeout;
}

QString errorText(const std::exception &error)
{
    if (const auto *transport = dynamic_cast<const HttpTransportError *>(&error)) {
        return transport->describe();
    }
    if (const auto *http = dynamic_cast<const HttpException *>(&error)) {
        return http->toString();
    }
    return QString::fromUtf8(error.what());
}

// Clears the re-login flag on every way out of the re-login, including destruction.
struct FlagGuard {
    bool &flag;
    explicit FlagGuard(bool &target)
        : flag(target)
    {
        flag = true;
    }
    // Sets false rather than the earlier value, so guards on one flag must not nest; onError()
    // tests the flag before it starts a re-login.
    ~FlagGuard() { flag = false; }
    FlagGuard(const FlagGuard &) = delete;
    FlagGuard &operator=(const FlagGuard &) = delete;
};
} // namespace

HttpClient::HttpClient(QStringList servers, SharedPreferencesUtil &preferences, ErrorHandlerService &errors,
    AppLogger &logger, Clock &clock, HttpTimeouts timeouts)
    : m_servers(std::move(servers))
    , m_preferences(preferences)
    , m_errors(errors)
    , m_logger(logger)
    , m_clock(clock)
    , m_timeouts(timeouts)
    , m_transport(timeouts)
{
    // Index arithmetic elsewhere is modulo kCount and indexes m_servers directly, so a shorter
    // list would be read past its end. Only the count is tested here, not the form of the URLs.
    if (m_servers.size() != apiservers::kCount) {
        throw std::invalid_argument("HttpClient needs exactly eight server URLs");
    }
    m_baseUrl = m_servers.first();
}

HttpClient::~HttpClient() = default;

HttpClient &HttpClient::getInstance() { return SingleInstance<HttpClient>::get(); }

QCoro::Task<> HttpClient::init()
{
    if (m_initialized) {
        co_return;
    }
    m_preferences.init();
    const std::optional<int> stored = m_preferences.getInt(kIndexKey);
    // A stored index outside 0 to 7, such as 8, counts as absent and selects server 0.
    if (!stored || *stored < 0 || *stored >= apiservers::kCount) {
        m_currentIndex = 0;
        m_baseUrl = m_servers[0];
        m_logger.infoLog(QStringLiteral("使用默认 API 服务器: ") + m_baseUrl, LogType::http);
    } else {
        m_currentIndex = *stored;
        m_baseUrl = m_servers[m_currentIndex];
        m_logger.infoLog(QStringLiteral("使用保存的 API 服务器: ") + m_baseUrl, LogType::http);
    }
    // Set last, so if a step above throws, a later call runs the whole setup again.
    m_initialized = true;
}

void HttpClient::updateBaseUrl(const QString &url)
{
    // Changes the URL alone. m_currentIndex stays as it was, so the next switch goes on from that
    // index and not from this URL; the switching methods set the index themselves before calling.
    m_baseUrl = url;
    m_logger.infoLog(QStringLiteral("API 服务器已更新为: ") + url, LogType::http);
}

QCoro::Task<Json> HttpClient::get(QString path, std::optional<QVariantMap> queryParameters)
{
    HttpRequest request;
    request.method = HttpMethod::get;
    request.path = std::move(path);
    request.queryParameters = std::move(queryParameters);
    const HttpResponse response = co_await dispatch(std::move(request));
    // Runs outside dispatch(), so a "ret" 0 refusal goes straight to the caller and does not set
    // off a retry or a server change.
    co_return _handleResponse(response);
}

QCoro::Task<Json> HttpClient::post(QString path, std::optional<Json> data)
{
    HttpRequest request;
    request.method = HttpMethod::post;
    request.path = std::move(path);
    request.data = std::move(data);
    const HttpResponse response = co_await dispatch(std::move(request));
    co_return _handleResponse(response);
}

// The request is taken by value so that it lives in the coroutine frame while send() is suspended.
QCoro::Task<HttpResponse> HttpClient::dispatch(HttpRequest request)
{
    onRequest(request);
    std::optional<HttpTransportError> failure;
    try {
        HttpResponse response = co_await m_transport.send(m_baseUrl, request);
        onResponse();
        co_return response;
    } catch (const HttpTransportError &error) {
        // C++ forbids co_await inside a catch handler, so the error is copied out and onError()
        // awaited afterwards. Exceptions of other types pass to the caller without recovery.
        failure = error;
    }
    co_return co_await onError(std::move(*failure));
}

void HttpClient::onRequest(HttpRequest &request)
{
    // A stored token is added on public paths too; kPublicPaths only decides which message is
    // logged when there is none. An empty token counts as none.
    const std::optional<QString> token = m_preferences.getString(kTokenKey);
    if (token && !token->isEmpty()) {
        // The token is read anew on each dispatch and setHeader() replaces an earlier value, so a
        // resend after a re-login carries the new token.
        request.setHeader("Authorization", "Bearer " + token->toUtf8());
        m_logger.infoLog(QStringLiteral("添加 Authorization 头: Bearer "), LogType::http);
        return;
    }
    for (const auto &publicPath : kPublicPaths) {
        if (request.path.contains(publicPath)) {
            m_logger.debugLog(QStringLiteral("公开API请求，无需token: ") + request.path, LogType::http);
            return;
        }
    }
    m_logger.warningLog(QStringLiteral("未找到 token，请求将不包含 Authorization 头"), LogType::http);
}

void HttpClient::onResponse()
{
    // A success anywhere in a chain of retries ends the chain: the next failure starts counting
    // from 0, and the server that answered becomes the one init() picks in the next run.
    m_retryCount = 0;
    storeIndex();
}

// Returns the response of a successful resend or throws the failure it was given. Errors of a
// resend are only logged here, so after several nested retries the caller still receives the first
// failure.
QCoro::Task<HttpResponse> HttpClient::onError(HttpTransportError failure)
{
    const HttpException error = HttpException::fromTransportError(failure);

    if (error.type() == HttpErrorType::unauthorized) {
        // reloginAttempt() bypasses these hooks, so this 401 belongs to another request that
        // overlapped the re-login. It fails at once instead of waiting or starting a second login.
        if (m_reloginInProgress) {
            m_logger.warningLog(QStringLiteral("已经在进行重新登录，忽略此次 401 错误"), LogType::http);
            throw failure;
        }
        if (failure.request().resentAfterRelogin) {
            m_logger.warningLog(QStringLiteral("重新登录后请求仍被拒绝 (401)，不再重新登录"), LogType::http);
            throw failure;
        }
        m_logger.infoLog(QStringLiteral("尝试重新登录..."), LogType::http);
        // Awaited into a local: g++ 12 miscompiles a co_await inside a condition.
        const bool renewed = co_await _relogin();
        if (!renewed) {
            m_logger.warningLog(QStringLiteral("重新登录失败，请手动登录"), LogType::http);
            // Later requests then find no token and go out without the header. The saved email and
            // password stay.
            m_preferences.remove(kTokenKey);
            throw failure;
        }
        m_logger.infoLog(QStringLiteral("重新登录成功"), LogType::http);
        HttpRequest again = failure.request();
        again.resentAfterRelogin = true;
        QString retryError;
        try {
            co_return co_await _retryWithoutDnsResolve(std::move(again));
        } catch (const std::exception &retryFailure) {
            retryError = errorText(retryFailure);
        }
        m_logger.errorLog(
            QStringLiteral("重新登录后重试请求失败: ") + retryError, LogType::http, std::nullopt, std::nullopt);
        throw failure;
    }

    // A connect timeout on the register path does not match and goes on to the ordinary retry
    // below.
    if (error.isRetryable() && mayHaveBeenCarriedOut(failure) && failure.request().path == kRegisterPath) {
        // The server may have created the account and only the answer was lost: sent again,
        // elsewhere, it would come back as "already registered" for the account just made.
        m_logger.warningLog(QStringLiteral("注册请求超时，可能已在服务器上完成，不再重试"), LogType::http);
        m_retryCount = 0;
        m_errors.handleHttpError(error);
        throw failure;
    }

    if (error.isRetryable()) {
        // With a limit of 3, a request that keeps failing is sent four times: the first failure
        // raises the count to 1, the next two to 2 and 3, and the fourth finds 3, resets it to 0
        // and reports the error once. The outer levels then log and rethrow without reporting
        // again.
        if (m_retryCount >= kMaxRetries) {
            m_logger.warningLog(QStringLiteral("已达到最大重试次数"), LogType::http);
            m_retryCount = 0;
            m_errors.handleHttpError(error);
            throw failure;
        }
        // Raised before the resend, because the nested onError() reads it to know how many tries
        // are used up.
        ++m_retryCount;
        m_logger.infoLog(QStringLiteral("正在重试请求... (%1/%2)").arg(m_retryCount).arg(kMaxRetries), LogType::http);
        if (_isSSLRelatedError(failure)) {
            m_logger.warningLog(QStringLiteral("检测到SSL证书验证失败，优先切换到HTTP服务器"), LogType::http);
            _switchToHttpServer();
        } else {
            m_logger.infoLog(QStringLiteral("正在切换服务器..."), LogType::http);
            _switchToNextServer();
        }
        m_logger.infoLog(QStringLiteral("当前API服务器: ") + m_baseUrl, LogType::http);
        // The resend reads m_baseUrl only after this pause, so a switch made meanwhile by another
        // request applies to it as well.
        co_await m_clock.sleep(kRetryPause);
        QString retryError;
        try {
            co_return co_await _retryWithoutDnsResolve(failure.request());
        } catch (const std::exception &retryFailure) {
            retryError = errorText(retryFailure);
        }
        m_logger.errorLog(
            QStringLiteral("切换服务器后重试失败: ") + retryError, LogType::http, std::nullopt, std::nullopt);
        throw failure;
    }

    // Errors that are neither 401 nor retryable, such as 400 or 404, end here with a log entry but
    // no call to the error handler, and leave the retry count alone.
    m_logger.errorLog(QStringLiteral("请求错误: ") + error.message(), LogType::http, std::nullopt, std::nullopt);
    throw failure;
}

Json HttpClient::_handleResponse(const HttpResponse &response)
{
    if (response.statusCode < 200 || response.statusCode > 299) {
        throw HttpException(QStringLiteral("HTTP错误: %1 %2").arg(response.statusCode).arg(response.statusMessage),
            HttpErrorType::unknown, response.statusCode);
    }
    const Json &body = response.data;
    // A body without "ret" is not an envelope and is returned as it is, including plain JSON
    // strings and arrays.
    if (!body.is_object() || !body.contains("ret")) {
        return body;
    }
    const Json &ret = body["ret"];
    // Only a numeric 0 is a refusal. A "ret" holding the string "0" gets the warning below and is
    // returned like a success.
    if (ret.is_number() && ret == 0) {
        const auto msg = body.find("msg");
        // A string message is used directly, another non-null value such as 42 goes through
        // json::dump, and a missing or null one gets the default text.
        const QString message = msg != body.end() && msg->is_string() ? json::qstr(msg->get<std::string>())
            : msg != body.end() && !msg->is_null()                    ? json::dump(*msg)
                                                                      : QStringLiteral("请求失败");
        m_logger.errorLog(QStringLiteral("API 业务错误: ") + message, LogType::http, std::nullopt, std::nullopt);
        throw HttpException::fromApiResponseError(message);
    }
    if (!(ret.is_number() && ret == 1)) {
        m_logger.warningLog(QStringLiteral("未预期的ret值: ") + json::dump(ret), LogType::http);
    }
    return body;
}

void HttpClient::storeIndex() { m_preferences.setInt(kIndexKey, m_currentIndex); }

bool HttpClient::_switchToNextServer()
{
    // Wraps around: from index 7, (7 + 1) % 8 gives 0. The new index is stored at once, before the
    // server has answered anything.
    m_currentIndex = (m_currentIndex + 1) % apiservers::kCount;
    updateBaseUrl(m_servers[m_currentIndex]);
    storeIndex();
    m_logger.infoLog(QStringLiteral("切换到下一个 API 服务器: ") + m_baseUrl, LogType::http);
    return true;
}

bool HttpClient::_switchToHttpServer()
{
    // Looks from the entry after the current one. From index 0 it finds 2, from 2 it finds 3, and
    // from 3 it reaches 2 at step 7, as (3 + 7) % 8 is 2. Step 8 comes back to the current entry,
    // so a lone plain-HTTP server can be chosen again.
    for (int step = 1; step <= apiservers::kCount; ++step) {
        const int index = (m_currentIndex + step) % apiservers::kCount;
        if (m_servers[index].startsWith(QStringLiteral("http://"))) {
            m_currentIndex = index;
            updateBaseUrl(m_servers[index]);
            storeIndex();
            m_logger.infoLog(QStringLiteral("切换到HTTP服务器: ") + m_baseUrl, LogType::http);
            return true;
        }
    }
    return _switchToNextServer();
}

bool HttpClient::_isSSLRelatedError(const HttpTransportError &failure) const
{
    // Timeouts, cancellations and error statuses are turned away first, so a server message that
    // merely mentions a certificate is not taken for a TLS failure.
    if (failure.category() != TransportErrorCategory::other
        && failure.category() != TransportErrorCategory::connectionError) {
        return false;
    }
    switch (failure.underlying()) {
    case UnderlyingError::tlsHandshake:
    case UnderlyingError::tls:
    case UnderlyingError::certificate:
        return true;
    case UnderlyingError::none:
    case UnderlyingError::socket:
        break;
    }
    // With no typed TLS cause the text decides. Both texts are lower-cased because the needles
    // are, so "HandshakeException" matches "handshakeexception".
    const QString message = failure.message().toLower();
    const QString underlying = failure.underlyingText().toLower();
    for (const char *needle : { "certificate_verify_failed", "handshakeexception", "tlsexception", "certificate" }) {
        const QString text = QString::fromLatin1(needle);
        if (message.contains(text) || underlying.contains(text)) {
            return true;
        }
    }
    return false;
}

QCoro::Task<HttpResponse> HttpClient::_retryWithoutDnsResolve(HttpRequest request)
{
    m_logger.infoLog(QStringLiteral("尝试重新发送请求: ") + request.path, LogType::http);
    // Going through dispatch() gives the resend a fresh token header and, if it fails, its own
    // pass through onError().
    co_return co_await dispatch(std::move(request));
}

QCoro::Task<bool> HttpClient::_relogin()
{
    FlagGuard guard(m_reloginInProgress);
    try {
        const std::optional<QString> email = m_preferences.getString(kEmailKey);
        const std::optional<QString> password = m_preferences.getString(kPasswordKey);
        // Without both saved values no login is sent, and onError() treats this like a refused
        // login.
        if (!email || !password) {
            m_logger.warningLog(QStringLiteral("无法重新登录：未保存的用户凭据"), LogType::http);
            co_return false;
        }
        m_logger.infoLog(QStringLiteral("尝试重新登录..."), LogType::http);
        // Eight attempts with seven switches try each server once, unless another request switches
        // in between: starting at 5 the order is 5, 6, 7, 0, 1, 2, 3, 4. The server that accepts
        // the login stays current, so the resend goes there too.
        for (int attempt = 1; attempt <= kReloginAttempts; ++attempt) {
            const bool renewed = co_await reloginAttempt(*email, *password);
            if (renewed) {
                co_return true;
            }
            if (attempt < kReloginAttempts) {
                _switchToNextServer();
                m_logger.infoLog(QStringLiteral("尝试使用下一个服务器重新登录"), LogType::http);
            }
        }
        m_logger.warningLog(QStringLiteral("所有服务器重新登录尝试均失败"), LogType::http);
    } catch (const std::exception &error) {
        // An exception that gets here ends all remaining attempts, whereas a transport error is
        // handled inside reloginAttempt() and costs only one.
        m_logger.errorLog(QStringLiteral("重新登录过程中发生错误"), LogType::http, errorText(error), std::nullopt);
    }
    co_return false;
}

QCoro::Task<bool> HttpClient::reloginAttempt(QString email, QString password)
{
    // A transport of its own: no hooks, so no stale token and no nested retries or re-logins.
    HttpTransport transport(HttpTimeouts { m_timeouts.connect, m_timeouts.receive, std::nullopt, m_timeouts.total });
    HttpRequest request;
    request.method = HttpMethod::post;
    request.path = kLoginPath;
    request.data = Json { { "email", json::str(email) }, { "password", json::str(password) } };
    std::optional<HttpResponse> response;
    QString failure;
    try {
        response = co_await transport.send(m_baseUrl, std::move(request));
    } catch (const HttpTransportError &error) {
        failure = error.describe();
    }
    if (!response) {
        m_logger.errorLog(QStringLiteral("当前服务器重新登录失败"), LogType::http, failure, std::nullopt);
        co_return false;
    }
    const Json &body = response->data;
    const Json *token = nullptr;
    if (response->statusCode == 200 && body.is_object() && body.contains("data") && body["data"].is_object()) {
        const Json &data = body["data"];
        if (data.contains("token") && !data["token"].is_null()) {
            token = &data["token"];
        }
    }
    if (!token) {
        m_logger.warningLog(QStringLiteral("当前服务器重新登录失败：无效的响应"), LogType::http);
        co_return false;
    }
    m_preferences.setString(kTokenKey, token->is_string() ? json::qstr(token->get<std::string>()) : json::dump(*token));
    m_logger.infoLog(QStringLiteral("重新登录成功，token 已更新"), LogType::http);
    co_return true;
}
