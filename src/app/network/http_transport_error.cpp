#include "http_transport_error.h"

#include <array>

namespace
{
using C = TransportErrorCategory;
using U = UnderlyingError;
using E = QNetworkReply::NetworkError;

struct Row {
    E error;
    NetworkErrorClass kind;
};

// Why the rows are what they are:
// - A failed TLS handshake (for example a certificate the system does not trust) is a
//   connection error with a TLS cause, so the client retries and prefers a plain-HTTP server.
// - Failures of the machine's own network (no session, temporary failure) are "other" with a
//   socket cause: the user sees "no internet" rather than a server problem.
// - Content and server errors only come with an HTTP status; should one come without, it is
//   still the server's answer.
constexpr std::array kRows {
    Row { E::NoError, { C::other, U::none } },
    Row { E::ConnectionRefusedError, { C::connectionError, U::socket } },
    Row { E::RemoteHostClosedError, { C::connectionError, U::socket } },
    Row { E::HostNotFoundError, { C::connectionError, U::socket } },
    Row { E::TimeoutError, { C::connectTimeout, U::socket } },
    Row { E::OperationCanceledError, { C::cancelled, U::none } },
    Row { E::SslHandshakeFailedError, { C::connectionError, U::tlsHandshake } },
    Row { E::TemporaryNetworkFailureError, { C::other, U::socket } },
    Row { E::NetworkSessionFailedError, { C::other, U::socket } },
    Row { E::BackgroundRequestNotAllowedError, { C::other, U::socket } },
    Row { E::TooManyRedirectsError, { C::other, U::none } },
    Row { E::InsecureRedirectError, { C::other, U::none } },
    Row { E::UnknownNetworkError, { C::other, U::socket } },
    Row { E::ProxyConnectionRefusedError, { C::connectionError, U::socket } },
    Row { E::ProxyConnectionClosedError, { C::connectionError, U::socket } },
    Row { E::ProxyNotFoundError, { C::connectionError, U::socket } },
    Row { E::ProxyTimeoutError, { C::connectTimeout, U::socket } },
    Row { E::ProxyAuthenticationRequiredError, { C::other, U::none } },
    Row { E::UnknownProxyError, { C::other, U::socket } },
    Row { E::ContentAccessDenied, { C::errorStatus, U::none } },
    Row { E::ContentOperationNotPermittedError, { C::errorStatus, U::none } },
    Row { E::ContentNotFoundError, { C::errorStatus, U::none } },
    Row { E::AuthenticationRequiredError, { C::errorStatus, U::none } },
    Row { E::ContentReSendError, { C::other, U::none } },
    Row { E::ContentConflictError, { C::errorStatus, U::none } },
    Row { E::ContentGoneError, { C::errorStatus, U::none } },
    Row { E::UnknownContentError, { C::errorStatus, U::none } },
    Row { E::ProtocolUnknownError, { C::other, U::none } },
    Row { E::ProtocolInvalidOperationError, { C::errorStatus, U::none } },
    Row { E::ProtocolFailure, { C::other, U::none } },
    Row { E::InternalServerError, { C::errorStatus, U::none } },
    Row { E::OperationNotImplementedError, { C::errorStatus, U::none } },
    Row { E::ServiceUnavailableError, { C::errorStatus, U::none } },
    Row { E::UnknownServerError, { C::errorStatus, U::none } },
};

const Row *findRow(E error)
{
    for (const auto &row : kRows) {
        if (row.error == error) {
            return &row;
        }
    }
    return nullptr;
}
} // namespace

NetworkErrorClass classifyNetworkError(QNetworkReply::NetworkError error)
{
    const Row *row = findRow(error);
    return row ? row->kind : NetworkErrorClass { C::other, U::none };
}

bool hasNetworkErrorRow(QNetworkReply::NetworkError error) { return findRow(error) != nullptr; }

QString transportErrorCategoryName(TransportErrorCategory category)
{
    switch (category) {
    case C::connectTimeout:
        return QStringLiteral("connectTimeout");
    case C::sendTimeout:
        return QStringLiteral("sendTimeout");
    case C::receiveTimeout:
        return QStringLiteral("receiveTimeout");
    case C::badCertificate:
        return QStringLiteral("badCertificate");
    case C::errorStatus:
        return QStringLiteral("errorStatus");
    case C::cancelled:
        return QStringLiteral("cancelled");
    case C::connectionError:
        return QStringLiteral("connectionError");
    case C::other:
        break;
    }
    return QStringLiteral("other");
}

HttpTransportError::HttpTransportError(TransportErrorCategory category, QString message, HttpRequest request)
    : m_category(category)
    , m_message(std::move(message))
    , m_request(std::move(request))
{
    refreshWhat();
}

void HttpTransportError::setUnderlying(UnderlyingError kind, QString text)
{
    m_underlying = kind;
    m_underlyingText = std::move(text);
    refreshWhat();
}

void HttpTransportError::setStatus(int code, QString message)
{
    m_statusCode = code;
    m_statusMessage = std::move(message);
    refreshWhat();
}

QString HttpTransportError::describe() const
{
    QString text = transportErrorCategoryName(m_category);
    if (!m_message.isEmpty()) {
        text += QStringLiteral(": ") + m_message;
    }
    if (!m_underlyingText.isEmpty()) {
        text += QStringLiteral(" [%1]").arg(m_underlyingText);
    }
    // The path without its query: only the route is worth knowing in a log line.
    const QString path = m_request.path.section(QLatin1Char('?'), 0, 0);
    return text + QStringLiteral(" (%1 %2)").arg(m_request.methodName(), path);
}

void HttpTransportError::refreshWhat() { m_what = describe().toStdString(); }
