#pragma once

#include "http_transport_error.h"

#include <QString>

#include <exception>
#include <optional>
#include <string>

// The error kinds callers of the account API see, in their declaration order.
enum class HttpErrorType {
    unauthorized,
    notFound,
    serverError,
    connectionError,
    timeout,
    cancelled,
    apiResponseError,
    noInternetConnection,
    badRequest,
    forbidden,
    unknown,
};

// "HttpErrorType.timeout" and so on.
[[nodiscard]] QString httpErrorTypeName(HttpErrorType type);

// An error of the account API with a user-readable Chinese message.
class HttpException : public std::exception
{
public:
    HttpException(QString message, HttpErrorType type, std::optional<int> statusCode = std::nullopt);

    // A business failure: the service answered "ret" 0 with this message.
    [[nodiscard]] static HttpException fromApiResponseError(const QString &message);
    // A transport failure, classified by its category (the status code is always copied).
    [[nodiscard]] static HttpException fromTransportError(const HttpTransportError &error);

    [[nodiscard]] const char *what() const noexcept override { return m_what.c_str(); }
    [[nodiscard]] const QString &message() const { return m_message; }
    [[nodiscard]] HttpErrorType type() const { return m_type; }
    [[nodiscard]] std::optional<int> statusCode() const { return m_statusCode; }

    // Kinds worth another try on another server.
    [[nodiscard]] bool isRetryable() const;
    // "HttpException: {message} (type: HttpErrorType.x, statusCode: n)".
    [[nodiscard]] QString toString() const;

private:
    QString m_message;
    HttpErrorType m_type;
    std::optional<int> m_statusCode;
    std::string m_what;
};
