/*
 * Connects out to a client on a local port, reads its requests as one JSON object per line and
 * answers over the same socket, spoiling replies on purpose where the faults ask for it. Lines go
 * from onReadyRead() to handleLine(), which emits requestReceived(); the answer comes back through
 * reply() and send(). Everything written passes through queue() into one outbox, which pump()
 * empties in order while connected. A lost or failed connection is retried by timer, and writes
 * queued meanwhile wait for the next one.
 */
#include "control_channel.h"

#include "dev_log.h"

#include <QHostAddress>

namespace
{
constexpr int kRetryMs = 500;
constexpr int kSplitPauseMs = 50;
constexpr int kHoldMs = 300;

// Where to cut a frame so that the cut falls inside a multi-byte character: right after the
// lead byte of the first one. Frames without one are cut in the middle.
qsizetype splitPoint(const QByteArray &frame)
{
    // In {"a":"é"} the lead byte C3 is at index 6, so the cut is at 7 and the second part starts
    // with A9. Continuation bytes, 80 to BF, lie outside the tested range.
    for (qsizetype i = 0; i < frame.size(); ++i) {
        const auto byte = static_cast<unsigned char>(frame.at(i));
        if (byte >= 0xC0 && byte <= 0xF7) {
            return i + 1;
        }
    }
    return frame.size() / 2;
}
} // namespace

ControlChannel::ControlChannel(quint16 port, Faults faults, QObject *parent)
    : QObject(parent)
    , m_port(port)
    , m_faults(std::move(faults))
{
    m_retry.setSingleShot(true);
    m_retry.setInterval(kRetryMs);
    connect(&m_retry, &QTimer::timeout, this, &ControlChannel::connectBack);
    m_holdTimer.setSingleShot(true);
    m_holdTimer.setInterval(kHoldMs);
    connect(&m_holdTimer, &QTimer::timeout, this, &ControlChannel::flushHeld);

    connect(&m_socket, &QTcpSocket::readyRead, this, &ControlChannel::onReadyRead);
    connect(&m_socket, &QTcpSocket::connected, this, [this] {
        devlog::line(QStringLiteral("已连接到客户端端口 %1").arg(m_port));
        pump();
    });
    connect(&m_socket, &QTcpSocket::disconnected, this, [this] {
        devlog::line(QStringLiteral("与客户端的连接已断开，稍后重连"));
        // Half a line from the old connection must not be joined to the first line of the next.
        m_buffer.clear();
        m_retry.start();
    });
    connect(&m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        // A failed connection attempt does not emit disconnected(), so the retry is started here;
        // an error while connected is left to the handler above.
        if (m_socket.state() != QAbstractSocket::ConnectedState && !m_retry.isActive()) {
            m_retry.start();
        }
    });
}

ControlChannel::~ControlChannel()
{
    // The socket outlives the timers it would restart while it closes.
    m_socket.disconnect(this);
    m_socket.abort();
}

void ControlChannel::open() { connectBack(); }

void ControlChannel::connectBack()
{
    if (m_socket.state() != QAbstractSocket::UnconnectedState) {
        m_socket.abort();
    }
    m_socket.connectToHost(QHostAddress(QHostAddress::LocalHost), m_port);
}

// TCP keeps no line borders: one read may bring part of a line or several. Complete lines are
// handled and the rest waits in the buffer.
void ControlChannel::onReadyRead()
{
    m_buffer.append(m_socket.readAll());
    qsizetype lineFeed = 0;
    while ((lineFeed = m_buffer.indexOf('\n')) >= 0) {
        const QByteArray line = m_buffer.left(lineFeed);
        m_buffer.remove(0, lineFeed + 1);
        if (!line.trimmed().isEmpty()) {
            handleLine(line);
        }
    }
}

void ControlChannel::handleLine(const QByteArray &line)
{
    // With exceptions off, bad JSON gives a discarded value, which fails the object test below.
    const Json request = Json::parse(line.constData(), line.constData() + line.size(), nullptr, false);
    if (!request.is_object() || !request.contains("method") || !request["method"].is_string()) {
        devlog::line(QStringLiteral("<- 无法识别的请求: %1").arg(QString::fromUtf8(line)));
        return;
    }
    const QString method = QString::fromStdString(request["method"].get<std::string>());
    const QString id = request.contains("id") && request["id"].is_string()
        ? QString::fromStdString(request["id"].get<std::string>())
        : QString();
    devlog::line(QStringLiteral("<- %1 %2").arg(method, id));
    Q_EMIT requestReceived(method, request.value("data", Json()), id);
}

void ControlChannel::reply(const QString &method, const QString &id, const Json &data)
{
    if (m_faults.isSilent(method)) {
        devlog::line(QStringLiteral("-- %1 %2 不作应答").arg(method, id));
        return;
    }
    Json message = Json::object();
    message["method"] = method.toStdString();
    message["data"] = data;
    message["id"] = id.toStdString();
    const QByteArray frame = QByteArray::fromStdString(message.dump());
    if (m_faults.replyDelayMs > 0) {
        QTimer::singleShot(m_faults.replyDelayMs, this, [this, method, frame] { send(method, frame); });
    } else {
        send(method, frame);
    }
    devlog::line(QStringLiteral("-> %1 %2").arg(method, id));
}

// Pushes skip the silence, delay and framing faults, which apply to replies only.
void ControlChannel::push(const Json &message) { queue(QByteArray::fromStdString(message.dump()) + '\n'); }

void ControlChannel::send(const QString &method, const QByteArray &frame)
{
    switch (m_faults.frameFor(method)) {
    case Faults::Frame::none:
        queue(frame + '\n');
        break;
    case Faults::Frame::split: {
        const qsizetype cut = splitPoint(frame);
        // The pause keeps the halves apart, so the client reads the first without its line feed.
        queue(frame.left(cut), kSplitPauseMs);
        queue(frame.mid(cut) + '\n');
        break;
    }
    case Faults::Frame::coalesce:
        // A first reply waits up to kHoldMs for a second; when that arrives both leave together,
        // otherwise the timer sends the one alone.
        m_held.append(frame);
        if (m_held.size() >= 2) {
            flushHeld();
        } else {
            m_holdTimer.start();
        }
        break;
    case Faults::Frame::garble:
        // Half a message and bytes that are not UTF-8: the client cannot take anything from it.
        queue(frame.left(frame.size() / 2) + QByteArray("\xff\xfe", 2) + '\n');
        break;
    }
}

void ControlChannel::flushHeld()
{
    m_holdTimer.stop();
    if (m_held.isEmpty()) {
        return;
    }
    // All held replies in one write, the last one without its line feed.
    queue(m_held.join('\n'));
    m_held.clear();
    // Set after queue(), which would otherwise put the owed line feed in front of this very write.
    // After "A\nB" the next write "C\n" goes out as "\nC\n" and completes B.
    m_lineFeedOwed = true;
}

void ControlChannel::queue(QByteArray bytes, int pauseAfterMs)
{
    if (m_lineFeedOwed) {
        bytes.prepend('\n');
        m_lineFeedOwed = false;
    }
    m_outbox.push_back(Write { std::move(bytes), pauseAfterMs });
    pump();
}

void ControlChannel::pump()
{
    // While pausing, later writes stay in the outbox, so nothing slips between the halves of a
    // split frame.
    while (!m_pausing && !m_outbox.empty() && m_socket.state() == QAbstractSocket::ConnectedState) {
        Write next = std::move(m_outbox.front());
        m_outbox.pop_front();
        m_socket.write(next.bytes);
        m_socket.flush();
        if (next.pauseAfterMs > 0) {
            m_pausing = true;
            QTimer::singleShot(next.pauseAfterMs, this, [this] {
                m_pausing = false;
                pump();
            });
        }
    }
}
