#include "http_transport.h"

#include "http_transport_error.h"

#include <QCoroNetworkReply>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>
#include <QTimer>
#include <QUrlQuery>

namespace
{
constexpr qint64 kReadBufferBytes = 256 * 1024;

enum class Stage { connecting, sending, receiving };

TransportErrorCategory timeoutCategory(Stage stage)
{
    // There is no default label, so a compiler with switch warnings on can point out a stage added
    // later; connecting leaves through the final return.
    switch (stage) {
    case Stage::sending:
        return TransportErrorCategory::sendTimeout;
    case Stage::receiving:
        return TransportErrorCategory::receiveTimeout;
    case Stage::connecting:
        break;
    }
    return TransportErrorCategory::connectTimeout;
}

QString timeoutMessage(Stage stage)
{
    switch (stage) {
    case Stage::sending:
        return QStringLiteral("发送超时");
    case Stage::receiving:
        return QStringLiteral("接收超时");
    case Stage::connecting:
        break;
    }
    return QStringLiteral("连接超时");
}

QString networkErrorName(QNetworkReply::NetworkError error)
{
    const char *key = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error);
    // valueToKey gives null for a value the enum does not declare; the bare number then stands in
    // for the name.
    return key ? QString::fromLatin1(key) : QString::number(error);
}

bool isCertificateError(const QSslError &error)
{
    switch (error.error()) {
    case QSslError::NoError:
    case QSslError::UnspecifiedError:
        return false;
    default:
        return true;
    }
}

// The coroutine can resume from inside the reply's own finished signal, so a direct delete could
// destroy the object while it is still emitting. deleteLater puts that off until control is back
// in the event loop.
struct ReplyDeleter {
    void operator()(QNetworkReply *reply) const
    {
        if (reply) {
            reply->deleteLater();
        }
    }
};
} // namespace

HttpTransport::HttpTransport(HttpTimeouts timeouts)
    : m_timeouts(timeouts)
    , m_manager(std::make_unique<QNetworkAccessManager>())
{
    // Without a proxy of its own the manager takes the system's (WinINet's on Windows, the
    // environment's and the desktop's here), which the program points at its own core while
    // connected: account requests would then fail whenever the core restarts.
    m_manager->setProxy(QNetworkProxy::NoProxy);
}

QNetworkProxy HttpTransport::proxy() const { return m_manager->proxy(); }

// Defined here because destroying the unique_ptr needs the complete QNetworkAccessManager, which
// the header only forward-declares.
HttpTransport::~HttpTransport() = default;

QUrl HttpTransport::buildUrl(const QString &baseUrl, const HttpRequest &request)
{
    QUrl url(baseUrl + request.path);
    if (request.queryParameters) {
        // Starting from the URL's own query keeps items already written in the path: "/list?a=1"
        // with the parameter b=2 becomes "/list?a=1&b=2".
        QUrlQuery query(url);
        for (auto it = request.queryParameters->cbegin(); it != request.queryParameters->cend(); ++it) {
            query.addQueryItem(it.key(), it.value().toString());
        }
        url.setQuery(query);
    }
    return url;
}

Json HttpTransport::decodeBody(const QByteArray &bytes)
{
    if (!bytes.trimmed().isEmpty()) {
        try {
            return json::parse(bytes);
        } catch (const JsonDepthError &) {
            // Passed on rather than falling through, so too deep a nesting is not turned into
            // plain text the way malformed JSON is.
            throw;
        } catch (const JsonShapeError &) {
        }
    }
    return Json(bytes.toStdString());
}

QCoro::Task<HttpResponse> HttpTransport::send(QString baseUrl, HttpRequest request)
{
    QNetworkRequest networkRequest(buildUrl(baseUrl, request));
    networkRequest.setRawHeader("Content-Type", "application/json");
    networkRequest.setRawHeader("Accept", "application/json");
    for (const auto &[name, value] : request.headers) {
        networkRequest.setRawHeader(name, value);
    }

    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(request.method == HttpMethod::get
            ? m_manager->get(networkRequest)
            : m_manager->post(networkRequest, request.data ? json::dump(*request.data).toUtf8() : QByteArray()));

    // The body is taken as it arrives and counted; the small read buffer makes the network
    // thread wait for us, so no more than the limit is ever held.
    reply->setReadBufferSize(kReadBufferBytes);
    QByteArray body;

    // The stages are told apart by what the reply reports: body bytes going out, the request
    // fully written, response data coming in. Everything before that counts as connecting.
    Stage stage = Stage::connecting;
    std::optional<Stage> timedOutIn;
    QStringList sslProblems;
    bool certificateProblem = false;
    QTimer timer;
    timer.setSingleShot(true);
    const auto arm = [&timer](std::optional<std::chrono::milliseconds> limit) {
        if (limit) {
            timer.start(*limit);
        } else {
            timer.stop();
        }
    };
    QNetworkReply *raw = reply.get();
    QObject::connect(&timer, &QTimer::timeout, raw, [&stage, &timedOutIn, raw] {
        timedOutIn = stage;
        raw->abort();
    });
    QTimer overall;
    overall.setSingleShot(true);
    bool overallTimedOut = false;
    QObject::connect(&overall, &QTimer::timeout, raw, [&overallTimedOut, raw] {
        overallTimedOut = true;
        raw->abort();
    });
    bool tooLarge = false;
    const auto checkSize = [&tooLarge, raw](qint64 bytes) {
        if (bytes > kMaxReplyBytes && !tooLarge) {
            tooLarge = true;
            raw->abort();
        }
    };
    QObject::connect(raw, &QNetworkReply::uploadProgress, &timer, [&](qint64 sent, qint64) {
        if (sent > 0 && stage == Stage::connecting) {
            stage = Stage::sending;
            arm(m_timeouts.send);
        }
    });
    QObject::connect(raw, &QNetworkReply::requestSent, &timer, [&] {
        stage = Stage::receiving;
        arm(m_timeouts.receive);
    });
    const auto dataArrived = [&] {
        if (stage == Stage::receiving) {
            arm(m_timeouts.receive);
        }
    };
    QObject::connect(raw, &QNetworkReply::metaDataChanged, &timer, [&] {
        dataArrived();
        // A declared length beyond the limit is refused before its body is read.
        checkSize(raw->header(QNetworkRequest::ContentLengthHeader).toLongLong());
    });
    QObject::connect(raw, &QNetworkReply::downloadProgress, &timer, dataArrived);
    QObject::connect(raw, &QNetworkReply::readyRead, &timer, [&] {
        body += raw->readAll();
        checkSize(body.size());
    });
    QObject::connect(raw, &QNetworkReply::sslErrors, &timer, [&](const QList<QSslError> &errors) {
        for (const auto &error : errors) {
            sslProblems.append(error.errorString());
            certificateProblem = certificateProblem || isCertificateError(error);
        }
    });
    arm(m_timeouts.connect);
    if (m_timeouts.total) {
        overall.start(*m_timeouts.total);
    }

    co_await raw;
    timer.stop();
    overall.stop();
    QObject::disconnect(raw, nullptr, &timer, nullptr);

    const QVariant statusAttribute = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QString reason = raw->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    if (!tooLarge && raw->isOpen()) {
        body += raw->readAll();
    }
    if (tooLarge || body.size() > kMaxReplyBytes) {
        // Not retried: no other server of the list answers this request any differently.
        throw HttpTransportError(TransportErrorCategory::other,
            QStringLiteral("响应过大: 超过 %1 MiB").arg(kMaxReplyBytes / (1024 * 1024)), std::move(request));
    }

    if (overallTimedOut) {
        throw HttpTransportError(TransportErrorCategory::receiveTimeout,
            QStringLiteral("请求总时长超时 (%1 ms)").arg(m_timeouts.total->count()), std::move(request));
    }
    if (timedOutIn) {
        throw HttpTransportError(timeoutCategory(*timedOutIn), timeoutMessage(*timedOutIn), std::move(request));
    }
    if (statusAttribute.isValid()) {
        const int status = statusAttribute.toInt();
        if (status < 200 || status > 299) {
            HttpTransportError error(TransportErrorCategory::errorStatus,
                QStringLiteral("HTTP %1 %2").arg(status).arg(reason).trimmed(), std::move(request));
            error.setStatus(status, reason);
            try {
                error.setResponseData(decodeBody(body));
            } catch (const JsonDepthError &) {
                // The status already tells what failed; the body is only extra detail.
            }
            throw error;
        }
    }
    if (raw->error() != QNetworkReply::NoError) {
        const NetworkErrorClass kind = classifyNetworkError(raw->error());
        HttpTransportError error(kind.category, raw->errorString(), std::move(request));
        UnderlyingError underlying = kind.underlying;
        QString underlyingText = networkErrorName(raw->error());
        if (!sslProblems.isEmpty()) {
            underlyingText += QStringLiteral(": ") + sslProblems.join(QStringLiteral("; "));
            if (certificateProblem && underlying != UnderlyingError::tlsHandshake) {
                underlying = UnderlyingError::certificate;
            }
        }
        error.setUnderlying(underlying, underlyingText);
        if (statusAttribute.isValid()) {
            error.setStatus(statusAttribute.toInt(), reason);
        }
        throw error;
    }
    Json data;
    try {
        data = decodeBody(body);
    } catch (const JsonDepthError &tooDeep) {
        // No account server nests a reply this deep: whoever answered is not one of them, so
        // the reply fails the request instead of reaching the readers as text.
        throw HttpTransportError(TransportErrorCategory::other,
            QStringLiteral("响应无效: ") + QString::fromUtf8(tooDeep.what()), std::move(request));
    }
    co_return HttpResponse { statusAttribute.toInt(), reason, std::move(data), std::move(request) };
}
