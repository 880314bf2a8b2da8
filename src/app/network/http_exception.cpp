#include "http_exception.h"

// m_what is built from m_message, which must stay declared before it, because the parameter has
// already been moved from. Keeping the converted text lets what() return a pointer that lives as
// long as the exception.
HttpException::HttpException(QString message, HttpErrorType type, std::optional<int> statusCode)
    : m_message(std::move(message))
    , m_type(type)
    , m_statusCode(statusCode)
    , m_what(m_message.toStdString())
{
}

HttpException HttpException::fromApiResponseError(const QString &message)
{
    return HttpException(message, HttpErrorType::apiResponseError);
}

HttpException HttpException::fromTransportError(const HttpTransportError &error)
{
    const auto status = error.statusCode();
    const QString ownMessage
        = error.message().isEmpty() ? QStringLiteral(QT_TRANSLATE_NOOP("HttpException", "未知错误")) : error.message();
    switch (error.category()) {
    case TransportErrorCategory::connectTimeout:
    case TransportErrorCategory::sendTimeout:
    case TransportErrorCategory::receiveTimeout:
        return HttpException(
            QStringLiteral(QT_TRANSLATE_NOOP("HttpException", "请求超时")), HttpErrorType::timeout, status);
    case TransportErrorCategory::badCertificate:
    case TransportErrorCategory::other:
        if (error.underlying() == UnderlyingError::socket) {
            return HttpException(QStringLiteral(QT_TRANSLATE_NOOP("HttpException", "网络连接不可用")),
                HttpErrorType::noInternetConnection, status);
        }
        return HttpException(ownMessage, HttpErrorType::unknown, status);
    case TransportErrorCategory::errorStatus:
        if (status == 400) {
            return HttpException(
                QStringLiteral(QT_TRANSLATE_NOOP("HttpException", "请求参数错误")), HttpErrorType::badRequest, status);
        }
        if (status == 401) {
            return HttpException(QStringLiteral(QT_TRANSLATE_NOOP("HttpException", "认证失败，请重新登录")),
                HttpErrorType::unauthorized, status);
        }
        if (status == 403) {
            return HttpException(
                QStringLiteral(QT_TRANSLATE_NOOP("HttpException", "无权访问此资源")), HttpErrorType::forbidden, status);
        }
        if (status == 404) {
            return HttpException(QStringLiteral(QT_TRANSLATE_NOOP("HttpException", "请求的资源不存在")),
                HttpErrorType::notFound, status);
        }
        if (status && *status >= 500) {
            return HttpException(
                QStringLiteral(QT_TRANSLATE_NOOP("HttpException", "服务器错误")), HttpErrorType::serverError, status);
        }
        return HttpException(ownMessage, HttpErrorType::unknown, status);
    case TransportErrorCategory::cancelled:
        return HttpException(
            QStringLiteral(QT_TRANSLATE_NOOP("HttpException", "请求已取消")), HttpErrorType::cancelled, status);
    case TransportErrorCategory::connectionError:
        return HttpException(QStringLiteral(QT_TRANSLATE_NOOP("HttpException", "连接服务器失败")),
            HttpErrorType::connectionError, status);
    }
    return HttpException(ownMessage, HttpErrorType::unknown, status);
}

bool HttpException::isRetryable() const
{
    // A 401 is absent because HttpClient answers it with a re-login before asking here.
    return m_type == HttpErrorType::serverError || m_type == HttpErrorType::connectionError
        || m_type == HttpErrorType::timeout || m_type == HttpErrorType::noInternetConnection;
}

QString httpErrorTypeName(HttpErrorType type)
{
    // Indexed by the enumerator's value, so the order must match HttpErrorType: timeout is 4 and
    // names[4] is "timeout". A new enumerator needs its name at the same position.
    static const char *const names[] = { "unauthorized", "notFound", "serverError", "connectionError", "timeout",
        "cancelled", "apiResponseError", "noInternetConnection", "badRequest", "forbidden", "unknown" };
    return QStringLiteral("HttpErrorType.") + QString::fromLatin1(names[static_cast<int>(type)]);
}

QString HttpException::toString() const
{
    // Both values go in through one arg() call, so a "%2" inside the message stays as it is.
    QString text = QStringLiteral("HttpException: %1 (type: %2").arg(m_message, httpErrorTypeName(m_type));
    if (m_statusCode) {
        text += QStringLiteral(", statusCode: %1").arg(*m_statusCode);
    }
    return text + QLatin1Char(')');
}
