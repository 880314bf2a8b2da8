#pragma once

// The development core as a child process that connects back to the test, and the client's
// end of its line protocol: enough to hand the core a document and read its answers without
// the client's channel.
#include "app/models/json.h"
#include "test_core_defaults.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <memory>
#include <string>

// The client's end of the core's line protocol, just enough to hand it a document.
class CoreLine
{
public:
    explicit CoreLine(QTcpSocket *socket)
        : m_socket(socket)
    {
    }

    Json call(const std::string &method, const Json &data)
    {
        const std::string id = std::to_string(++m_lastId);
        Json action { { "method", method } };
        if (!data.is_null()) {
            action["data"] = data;
        }
        action["id"] = id;
        m_socket->write(QByteArray::fromStdString(action.dump() + "\n"));
        m_socket->flush();
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 10000) {
            while (m_socket->canReadLine()) {
                const QByteArray line = m_socket->readLine();
                const Json message = Json::parse(line.constData(), line.constData() + line.size(), nullptr, false);
                if (message.is_object() && message.value("id", std::string()) == id) {
                    return message.value("data", Json());
                }
            }
            m_socket->waitForReadyRead(100);
        }
        return Json { { "timeout", method } };
    }

private:
    QTcpSocket *m_socket;
    int m_lastId = 0;
};

// The development core as a child process, connected back and initialised.
class DevCore
{
public:
    DevCore(const QString &corePath, const QTemporaryDir &dir)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        const QString home = dir.filePath(QStringLiteral("home"));
        QDir().mkpath(home);
        m_process.start(corePath,
            { QString::number(m_server.serverPort()), dir.filePath(QStringLiteral("logs")), QStringLiteral("3") });
        if (m_server.waitForNewConnection(10000)) {
            m_line = std::make_unique<CoreLine>(m_server.nextPendingConnection());
            m_initialized = m_line->call("initClash", home.toStdString()) == Json(true);
        }
    }

    ~DevCore()
    {
        if (m_process.state() != QProcess::NotRunning) {
            (void)shutdown();
        }
    }

    [[nodiscard]] bool ready() const { return m_initialized; }
    CoreLine &line() { return *m_line; }

    // Asks the core to end; its exit code, or -1 when it had to be killed.
    int shutdown()
    {
        if (m_line) {
            m_line->call("shutdown", Json());
            m_line.reset();
        }
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished();
            return -1;
        }
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }

    // The core's answer to a configuration update with `document`: "" when it took it.
    Json update(const Json &document, const std::string &selected)
    {
        const Json request { { "profile-id", "kelmar" }, { "config", document },
            { "params",
                { { "is-patch", false }, { "selected-map", { { "Proxy", selected } } },
                    { "test-url", json::str(testCoreDefaults().latencyTestUrl) }, { "override-dns", false } } } };
        return m_line->call("updateConfig", request.dump());
    }

private:
    QTcpServer m_server;
    QProcess m_process;
    std::unique_ptr<CoreLine> m_line;
    bool m_initialized = false;
};
