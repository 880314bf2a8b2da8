/*
 * Times how long a TCP connection to a loopback address takes to open and hands the result to a
 * callback, which is called at most once. A refused address or port is reported before measure()
 * returns, other outcomes later from the event loop. The socket belongs to the context object, so
 * destroying that first ends the probe without a report.
 */
#include "latency_probe.h"

#include "loopback.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <memory>

void latency::measure(const QString &host, int port, int timeoutMs, QObject *context,
    std::function<void(int delayMs, const QString &error)> done)
{
    const auto address = loopbackAddress(host);
    if (!address) {
        done(-1, QStringLiteral("只能测试本机地址: %1").arg(host));
        return;
    }
    if (port <= 0 || port > 65535) {
        done(-1, QStringLiteral("无效的端口: %1").arg(port));
        return;
    }
    auto *socket = new QTcpSocket(context);
    auto *timer = new QTimer(socket);
    auto clock = std::make_shared<QElapsedTimer>();
    auto report = std::make_shared<std::function<void(int, const QString &)>>(std::move(done));
    const auto finish = [socket, report](int delay, const QString &error) {
        if (!*report) {
            return;
        }
        // Emptied before abort(), so a signal raised by the abort or a late timeout finds no
        // callback and returns above.
        auto callback = std::exchange(*report, {});
        socket->abort();
        socket->deleteLater();
        callback(delay, error);
    };
    // A connection that opens within the same millisecond would read 0, so it is reported as 1.
    QObject::connect(socket, &QTcpSocket::connected, socket,
        [finish, clock] { finish(std::max<qint64>(1, clock->elapsed()), QString()); });
    QObject::connect(socket, &QTcpSocket::errorOccurred, socket,
        [finish, socket](QAbstractSocket::SocketError) { finish(-1, socket->errorString()); });
    QObject::connect(timer, &QTimer::timeout, socket, [finish] { finish(-1, QStringLiteral("连接超时")); });
    timer->setSingleShot(true);
    timer->start(std::max(1, timeoutMs));
    clock->start();
    socket->connectToHost(*address, static_cast<quint16>(port));
}
