#pragma once

#include "faults.h"

#include <QByteArray>
#include <QObject>
#include <QTcpSocket>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <deque>

using Json = nlohmann::ordered_json;

// The core's end of the control channel: it connects back to the client's port on
// 127.0.0.1, reads newline-framed JSON requests and writes replies and events. A lost or
// refused connection is tried again every half second, as the client expects a core to do.
// The frame faults of the environment are applied here, on the way out.
class ControlChannel : public QObject
{
    Q_OBJECT
public:
    ControlChannel(quint16 port, Faults faults, QObject *parent = nullptr);
    ~ControlChannel() override;

    void open();
    void reply(const QString &method, const QString &id, const Json &data);
    void push(const Json &message);

Q_SIGNALS:
    void requestReceived(const QString &method, const Json &data, const QString &id);

private:
    struct Write {
        QByteArray bytes;
        int pauseAfterMs = 0;
    };

    void connectBack();
    void onReadyRead();
    void handleLine(const QByteArray &line);
    void send(const QString &method, const QByteArray &frame);
    void queue(QByteArray bytes, int pauseAfterMs = 0);
    void pump();
    void flushHeld();

    quint16 m_port;
    Faults m_faults;
    QTcpSocket m_socket;
    QTimer m_retry;
    QByteArray m_buffer;
    std::deque<Write> m_outbox;
    bool m_pausing = false;
    // Coalesced replies wait here until a second one comes (or a short while passes).
    QList<QByteArray> m_held;
    QTimer m_holdTimer;
    // After a frame left without its line feed, the next write starts with one.
    bool m_lineFeedOwed = false;
};
