#pragma once

// The connections screen's core, scripted: the controller and view tests build the real
// ConnectionsController over it and push the core's events through `push`.

#include "app/modules/connections/controllers/connections_backend.h"

#include <QStringList>

#include <stdexcept>

class FakeConnectionsBackend final : public ConnectionsBackend
{
public:
    bool running = true;
    QString reply = QStringLiteral(R"({"connections": []})");
    bool closeThrows = false;
    QStringList closed;
    int closeAllCalls = 0;
    int refreshes = 0;

    [[nodiscard]] bool isRunning() const override { return running; }
    QCoro::Task<QString> getConnections() override
    {
        ++refreshes;
        co_return QString(reply);
    }
    QCoro::Task<bool> closeConnection(QString id) override
    {
        if (closeThrows) {
            throw std::runtime_error("socket closed");
        }
        closed.append(id);
        co_return true;
    }
    QCoro::Task<bool> closeConnections() override
    {
        if (closeThrows) {
            throw std::runtime_error("socket closed");
        }
        ++closeAllCalls;
        co_return true;
    }

    // An event as the core channel publishes it: {"method": "message", "data": event}.
    void push(const Json &event) { Q_EMIT messageReceived(Json { { "method", "message" }, { "data", event } }); }
};

// A connection object as the core reports it.
inline Json connectionJson(const std::string &id, const std::string &host = "example.invalid",
    const std::string &start = "2025-03-05T10:20:30Z")
{
    return Json { { "id", id },
        { "metadata",
            { { "network", "tcp" }, { "type", "HTTP" }, { "sourceIP", "127.0.0.1" }, { "sourcePort", "50123" },
                { "destinationIP", "127.0.0.1" }, { "destinationPort", "443" }, { "host", host },
                { "processPath", "" } } },
        { "upload", 1024 }, { "download", 2048 }, { "start", start }, { "chains", { "Proxy", "Tokyo" } },
        { "rule", "Match" }, { "rulePayload", "" } };
}

inline Json requestEvent(const Json &connection) { return Json { { "type", "request" }, { "data", connection } }; }
inline Json closeEvent(const std::string &id) { return Json { { "type", "close" }, { "data", { { "id", id } } } }; }
