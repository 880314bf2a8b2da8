#pragma once

#include "app/models/json.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariantMap>

#include <optional>

enum class HttpMethod { get, post };

// One request as the client describes it: everything needed to send it again to another
// server. `path` may carry its own query ("/api/client/v4/nodes?vless=1").
struct HttpRequest {
    HttpMethod method = HttpMethod::get;
    QString path;
    std::optional<QVariantMap> queryParameters;
    // Sent as a JSON body when present.
    std::optional<Json> data;
    // Headers set by the request hook, on top of the transport's defaults.
    QList<QPair<QByteArray, QByteArray>> headers;
    // Set on the copy sent again after a silent re-login: a 401 on it is final, so a server
    // that keeps refusing a fresh token cannot keep us logging in forever.
    bool resentAfterRelogin = false;

    // Replaces any earlier value of the header.
    void setHeader(const QByteArray &name, const QByteArray &value)
    {
        for (auto &header : headers) {
            if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
                header.second = value;
                return;
            }
        }
        headers.append({ name, value });
    }

    [[nodiscard]] std::optional<QByteArray> header(const QByteArray &name) const
    {
        for (const auto &header : headers) {
            if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
                return header.second;
            }
        }
        return std::nullopt;
    }

    [[nodiscard]] QString methodName() const
    {
        return method == HttpMethod::get ? QStringLiteral("GET") : QStringLiteral("POST");
    }
};

// A response with a 2xx status. The body is decoded as JSON; a body that is not JSON is kept
// as a JSON string.
struct HttpResponse {
    int statusCode = 0;
    QString statusMessage;
    Json data;
    HttpRequest request;
};
