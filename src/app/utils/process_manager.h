#pragma once

#include "app/base/clock.h"
#include "app/base/completion.h"
#include "app/base/log_sink.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringDecoder>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class ChildProcessGuard;
class ProcessControl;
class QProcess;

// Launches the core as a child process and keeps track of it: the PID file, its output in
// the log, its exit, and stopping it again, also when it was left behind by an earlier run.
// It knows one process only, under the fixed name "libclash-helper.exe". Operations report
// in result maps with the keys "success", "pid", "exitCode", "error" and "message".
class ProcessManager : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *kProcessName = "libclash-helper.exe";
    static constexpr std::chrono::milliseconds kStopTimeout { 5000 };
    // How often a core that was asked to end by PID is looked for again.
    static constexpr std::chrono::milliseconds kGonePollInterval { 100 };

    using ExitCallback = std::function<void(int exitCode)>;

    // An empty `pidFilePath` means the program's own place: "libclash-helper.exe.pid" in the
    // directory of the program's data directory (PathManager's base path) below the user's
    // private runtime directory (UserRuntimeDirectory), found at first use so that a refused
    // place reaches the log.
    explicit ProcessManager(LogSink &logger, QString pidFilePath = {},
        std::shared_ptr<ProcessControl> control = nullptr, Clock &clock = Clock::system(), QObject *parent = nullptr);
    ~ProcessManager() override;

    static ProcessManager &getInstance();

    // How the children are tied to the program's life; the platform's guard unless a test
    // gives another.
    void setChildGuard(std::shared_ptr<ChildProcessGuard> guard) { m_guard = std::move(guard); }

    // A start while another is under way launches nothing: it waits for that one and gets
    // its result (its own `onExit` is not kept), so overlapping callers never make two cores.
    QCoro::Task<QVariantMap> start(QStringList arguments, QString executablePath, ExitCallback onExit);
    // True while our child runs, and also when the PID file names a live core of an earlier run.
    QCoro::Task<bool> isRunning();
    [[nodiscard]] std::optional<qint64> getPidFromFile();
    QCoro::Task<QVariantMap> stop(bool force = false);
    // Always forced.
    QCoro::Task<QVariantMap> killByName();

    // The core of this installation: a PID from the file is acted on only when that process
    // runs this very executable and belongs to this user. A start sets it to what it starts.
    void setCoreExecutable(QString path) { m_coreExecutable = std::move(path); }
    // Where the program's data directory is, asked when the PID file is first needed (the
    // directory is settled during start-up, after this manager exists).
    void setDataDirectory(std::function<QString()> dataDirectory) { m_dataDirectory = std::move(dataDirectory); }
    [[nodiscard]] QString coreExecutable() const { return m_coreExecutable; }

    [[nodiscard]] QString pidFilePath();
    // The PID of the child started by this manager, from its launch until it ends.
    [[nodiscard]] std::optional<qint64> childPid() const;
    // Whether the loopback connection from `peerPort` to `serverPort` was opened by that child.
    [[nodiscard]] bool isChildConnection(quint16 peerPort, quint16 serverPort) const;

private:
    struct Record {
        QPointer<QProcess> process;
        qint64 pid = 0;
        Completion<int> exited;
        ExitCallback onExit;
        QStringDecoder stdoutDecoder { QStringDecoder::Utf8 };
        QStringDecoder stderrDecoder { QStringDecoder::Utf8 };
    };

    QCoro::Task<QVariantMap> launch(QStringList arguments, QString executablePath, ExitCallback onExit);
    enum class PidCheck {
        ours, // a live process of this user running our core, or one of this user's ending
        notOurs, // gone, or a process that is not our core: never acted on
        unknown, // the system could not be asked; neither of the above may be assumed
    };
    QCoro::Task<PidCheck> checkPid(qint64 pid);
    [[nodiscard]] QString uncheckedText(qint64 pid) const;
    QCoro::Task<QVariantMap> stopByPidFile(bool force);
    // True once `pid` no longer names a live core; false when it still does after kStopTimeout.
    QCoro::Task<bool> waitUntilGone(qint64 pid);
    void onProcessFinished(const std::shared_ptr<Record> &record, int exitCode);
    void logOutput(Record &record, bool standardError);
    void writePidFile(qint64 pid);
    // Deletes the PID file when present. Throws std::runtime_error when it cannot.
    void removePidFile();
    void removePidFileLogged(const QString &failureText);

    LogSink &m_logger;
    QString m_pidFilePath;
    std::function<QString()> m_dataDirectory;
    QString m_coreExecutable;
    // Why the last check of a PID came out unknown.
    QString m_lastCheckError;
    std::shared_ptr<ProcessControl> m_control;
    std::shared_ptr<ChildProcessGuard> m_guard;
    bool m_reportedUnguardedChild = false;
    Clock &m_clock;
    // name -> record; at most one entry.
    std::map<QString, std::shared_ptr<Record>> m_processes;
    // The child between its launch and its entry in the table; it may connect back already.
    std::shared_ptr<Record> m_launching;
    // The result of the start under way, for the starts that overlap it.
    std::optional<Completion<QVariantMap>> m_startInFlight;
};
