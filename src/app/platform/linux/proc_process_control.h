#pragma once

#include "app/platform/process_control.h"

// Process questions answered from /proc, kills done with signals.
class ProcProcessControl final : public ProcessControl
{
public:
    // `procRoot` lets tests point at a prepared tree; the program uses /proc.
    explicit ProcProcessControl(QString procRoot = QStringLiteral("/proc"));

    QCoro::Task<std::optional<QString>> imageName(qint64 pid) override;
    QCoro::Task<CommandResult> killPid(qint64 pid, bool force) override;
    QCoro::Task<std::optional<Identity>> identify(qint64 pid) override;
    QCoro::Task<CommandResult> killByExecutable(QString executablePath) override;
    [[nodiscard]] bool ownsLoopbackConnection(qint64 pid, quint16 peerPort, quint16 serverPort) override;

    // The synchronous core of imageName: the file name of the process's executable, else of
    // its first argument, else its short command name. None for a missing or zombie process.
    [[nodiscard]] std::optional<QString> readImageName(qint64 pid) const;

    // The synchronous core of identify. Throws std::runtime_error when /proc cannot be read.
    [[nodiscard]] std::optional<Identity> readIdentity(qint64 pid) const;

private:
    [[nodiscard]] std::optional<QByteArray> connectionInode(quint16 localPort, quint16 remotePort) const;

    QString m_procRoot;
};
