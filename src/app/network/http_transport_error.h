#pragma once

#include "http_request.h"

#include <QNetworkReply>
#include <QString>

#include <exception>
#include <optional>
#include <string>

// How the transport reports a failed request: one of eight categories.
enum class TransportErrorCategory {
    connectTimeout,
    sendTimeout,
    receiveTimeout,
    // A certificate refused by a certificate check callback of our own. We install none (the
    // system trust store decides), so Qt's errors never land here.
    badCertificate,
    // The server answered with a status outside 200..299.
    errorStatus,
    cancelled,
    connectionError,
    other,
};

// What lies beneath a failure, as far as the recovery rules care.
enum class UnderlyingError {
    none,
    // The machine's network itself: the request never got a socket to talk through.
    socket,
    tlsHandshake,
    tls,
    certificate,
};

[[nodiscard]] QString transportErrorCategoryName(TransportErrorCategory category);

struct NetworkErrorClass {
    TransportErrorCategory category;
    UnderlyingError underlying;

    bool operator==(const NetworkErrorClass &) const = default;
};

// The one table from Qt's network errors to the transport categories. A reply that carries an
// HTTP status outside 200..299 is an error status whatever Qt's error says; this table
// covers the failures without such a status.
[[nodiscard]] NetworkErrorClass classifyNetworkError(QNetworkReply::NetworkError error);
// True when the table has a row of its own for `error` (every value Qt declares should).
[[nodiscard]] bool hasNetworkErrorRow(QNetworkReply::NetworkError error);

// The transport's own failure, as it reaches the error hook and, when the hook gives up,
// the caller. Holds the request so that the hook can send it again. Its texts never include
// headers or bodies, so no token or password can leak through them.
class HttpTransportError : public std::exception
{
public:
    HttpTransportError(TransportErrorCategory category, QString message, HttpRequest request);

    [[nodiscard]] const char *what() const noexcept override { return m_what.c_str(); }

    [[nodiscard]] TransportErrorCategory category() const { return m_category; }
    // The transport's message; may be empty.
    [[nodiscard]] const QString &message() const { return m_message; }
    [[nodiscard]] const HttpRequest &request() const { return m_request; }

    [[nodiscard]] UnderlyingError underlying() const { return m_underlying; }
    // Text of the underlying error (Qt's code name), empty when there is none.
    [[nodiscard]] const QString &underlyingText() const { return m_underlyingText; }
    void setUnderlying(UnderlyingError kind, QString text);

    [[nodiscard]] std::optional<int> statusCode() const { return m_statusCode; }
    [[nodiscard]] const QString &statusMessage() const { return m_statusMessage; }
    void setStatus(int code, QString message);

    // The decoded body of an error-status response.
    [[nodiscard]] const Json &responseData() const { return m_responseData; }
    void setResponseData(Json data) { m_responseData = std::move(data); }

    // "{category}: {message} ({METHOD} {path})" for logs and error texts.
    [[nodiscard]] QString describe() const;

private:
    void refreshWhat();

    TransportErrorCategory m_category;
    QString m_message;
    HttpRequest m_request;
    UnderlyingError m_underlying = UnderlyingError::none;
    QString m_underlyingText;
    std::optional<int> m_statusCode;
    QString m_statusMessage;
    Json m_responseData;
    std::string m_what;
};
