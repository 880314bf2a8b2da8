#pragma once

#include "app/platform/process_control.h"

#include <QStringList>

// Process questions answered by the Windows commands "tasklist" and "taskkill". The
// commands are run without a shell, with fixed arguments and numbers we formatted ourselves.
class TasklistProcessControl final : public ProcessControl
{
public:
    // Tests run recorded stand-ins for the two commands; the program runs the real ones.
    explicit TasklistProcessControl(
        QString tasklistProgram = QStringLiteral("tasklist"), QString taskkillProgram = QStringLiteral("taskkill"));

    QCoro::Task<std::optional<QString>> imageName(qint64 pid) override;
    QCoro::Task<CommandResult> killPid(qint64 pid, bool force) override;
    QCoro::Task<CommandResult> killByImageName(QString name) override;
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
};
