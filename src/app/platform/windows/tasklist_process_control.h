#pragma once

#include "app/platform/process_control.h"

#include <QStringList>

#include <functional>

// Process questions answered by the Windows commands "tasklist" and "taskkill". The
// commands are run without a shell, with fixed arguments and numbers we formatted ourselves.
class TasklistProcessControl final : public ProcessControl
{
public:
    // Who a PID is; none when it does not run; throws when that cannot be told.
    using IdentifyFunction = std::function<std::optional<Identity>(qint64 pid)>;

    // Tests run recorded stand-ins for the two commands and say who each PID is; the program
    // runs the real commands and asks Win32.
    explicit TasklistProcessControl(QString tasklistProgram = QStringLiteral("tasklist"),
        QString taskkillProgram = QStringLiteral("taskkill"), IdentifyFunction identify = {});

    QCoro::Task<std::optional<QString>> imageName(qint64 pid) override;
    QCoro::Task<CommandResult> killPid(qint64 pid, bool force) override;
    QCoro::Task<std::optional<Identity>> identify(qint64 pid) override;
    // Lists the processes of the executable's file name with "tasklist", then ends with
    // "taskkill /F /PID" only those whose full image path is that executable and that run as
    // this user.
    QCoro::Task<CommandResult> killByExecutable(QString executablePath) override;
    // Read from the system's TCP table; always false where that table is not Windows'.
    [[nodiscard]] bool ownsLoopbackConnection(qint64 pid, quint16 peerPort, quint16 serverPort) override;

private:
    struct Output {
        int exitCode = -1;
        QByteArray standardOutput;
        QByteArray standardError;
    };
    // Throws std::runtime_error when the command cannot be run or does not end in time.
    QCoro::Task<Output> run(QString program, QStringList arguments);

    QString m_tasklist;
    QString m_taskkill;
    IdentifyFunction m_identify;
};
