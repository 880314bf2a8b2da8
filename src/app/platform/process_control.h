#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The few things the client asks of the operating system about processes it did not start
// in this run: what a PID is, and how to end it. Windows answers through "tasklist" and
// "taskkill"; Linux through /proc and signals.
class ProcessControl
{
public:
    // What a kill command reports: its exit code (0 for success) and its error text.
    struct CommandResult {
        int exitCode = -1;
        QString errorText;

        // For coroutines, which must not brace-initialise records with our compiler.
        static CommandResult of(int exitCode, QString errorText = {})
        {
            CommandResult result;
            result.exitCode = exitCode;
            result.errorText = std::move(errorText);
            return result;
        }
    };

    // Who a live process is: what it runs and whether it is this user's.
    struct Identity {
        // The full path of its executable; empty when the system does not tell us (another
        // user's process, a kernel thread).
        QString executablePath;
        bool ownedByThisUser = false;
        // It has begun to end and is letting go of what it holds (its executable first, its
        // sockets after): not gone yet, though what it ran may no longer be told.
        bool ending = false;

        bool operator==(const Identity &) const = default;
    };

    virtual ~ProcessControl() = default;

    // The image name ("libclash-helper.exe") of the live process `pid`; none when no such
    // process runs. Throws std::runtime_error when the question cannot be asked.
    virtual QCoro::Task<std::optional<QString>> imageName(qint64 pid) = 0;
    // The identity of the live process `pid`; none when no such process runs. Throws
    // std::runtime_error when the question cannot be asked: that is "unknown", never "gone".
    virtual QCoro::Task<std::optional<Identity>> identify(qint64 pid) = 0;
    // Asks process `pid` to end, or kills it when `force`. Throws std::runtime_error when the
    // request cannot be made at all.
    virtual QCoro::Task<CommandResult> killPid(qint64 pid, bool force) = 0;
    // Kills every process of this user that runs the executable `executablePath`; a process
    // that only bears its file name is left alone. Throws std::runtime_error when the request
    // cannot be made at all.
    virtual QCoro::Task<CommandResult> killByExecutable(QString executablePath) = 0;

    // Whether two executable paths name the same file, as the platform spells paths.
    [[nodiscard]] static bool sameExecutable(const QString &a, const QString &b);
    // Whether the process `identify` describes is this user's and runs `executablePath`. A
    // process whose identity cannot be told is not known to be ours, so it is not.
    [[nodiscard]] static bool runsOurExecutable(
        const std::function<std::optional<Identity>()> &identify, const QString &executablePath);
    // Whether process `pid` holds the client end of the loopback TCP connection from
    // `peerPort` to `serverPort`. False when that cannot be told.
    [[nodiscard]] virtual bool ownsLoopbackConnection(qint64 pid, quint16 peerPort, quint16 serverPort) = 0;

    // The implementation for the platform the program runs on.
    static std::unique_ptr<ProcessControl> createDefault();
};
