#pragma once

#include "app/models/json.h"

#include <QFile>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <vector>

// A loopback relay between the client's channel and the development core that keeps a copy of
// every action the client sends. The core is started through a small script that hands it the
// relay's port instead of the channel's, so the real channel and the real core talk through it
// unchanged and the test sees exactly what crossed the wire.
class CoreTap
{
public:
    explicit CoreTap(quint16 channelPort)
        : m_channelPort(channelPort)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_context, [this] { accept(); });
    }

    [[nodiscard]] quint16 port() const { return m_server.serverPort(); }

    // The launcher the channel starts in place of the core: the core with the relay's port.
    bool writeLauncher(const QString &scriptPath, const QString &corePath) const
    {
        QFile script(scriptPath);
        if (!script.open(QIODevice::WriteOnly)) {
            return false;
        }
        script.write(QStringLiteral("#!/bin/sh\nexec '%1' %2 \"$2\" \"$3\"\n").arg(corePath).arg(port()).toUtf8());
        script.close();
        return script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // Every action sent since the tap started, in order.
    [[nodiscard]] const std::vector<Json> &actions() const { return m_actions; }
    [[nodiscard]] std::size_t mark() const { return m_actions.size(); }

    // The method names sent since `from`.
    [[nodiscard]] std::vector<std::string> methodsSince(std::size_t from) const
    {
        std::vector<std::string> methods;
        for (std::size_t i = from; i < m_actions.size(); ++i) {
            methods.push_back(m_actions[i].value("method", std::string()));
        }
        return methods;
    }

    // The data of the last action with this method since `from`, parsed when it is JSON text.
    [[nodiscard]] Json lastData(const std::string &method, std::size_t from = 0) const
    {
        for (std::size_t i = m_actions.size(); i > from; --i) {
            const Json &action = m_actions[i - 1];
            if (action.value("method", std::string()) == method) {
                const Json data = action.value("data", Json());
                try {
                    return data.is_string() ? Json::parse(data.get<std::string>()) : data;
                } catch (const Json::exception &) {
                    return data;
                }
            }
        }
        return Json();
    }

private:
    void accept()
    {
        while (QTcpSocket *core = m_server.nextPendingConnection()) {
            auto *channel = new QTcpSocket(core);
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(core, &QTcpSocket::readyRead, core, [core, channel] { channel->write(core->readAll()); });
            QObject::connect(channel, &QTcpSocket::readyRead, core, [this, core, channel, buffer] {
                const QByteArray bytes = channel->readAll();
                record(*buffer, bytes);
                core->write(bytes);
            });
            QObject::connect(channel, &QTcpSocket::disconnected, core, [core] { core->disconnectFromHost(); });
            QObject::connect(core, &QTcpSocket::disconnected, core, [core, channel] {
                channel->disconnectFromHost();
                core->deleteLater();
            });
            channel->connectToHost(QHostAddress::LocalHost, m_channelPort);
        }
    }

    void record(QByteArray &buffer, const QByteArray &bytes)
    {
        buffer.append(bytes);
        qsizetype newline = 0;
        while ((newline = buffer.indexOf('\n')) >= 0) {
            const QByteArray line = buffer.left(newline).trimmed();
            buffer.remove(0, newline + 1);
            if (!line.isEmpty()) {
                try {
                    m_actions.push_back(Json::parse(line.constData(), line.constData() + line.size()));
                } catch (const Json::exception &) {
                    m_actions.push_back(Json { { "unparsed", line.toStdString() } });
                }
            }
        }
    }

    quint16 m_channelPort;
    std::vector<Json> m_actions;
    QObject m_context;
    QTcpServer m_server;
};
