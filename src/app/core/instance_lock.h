#pragma once

#include <QCoroTask>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

class Clock;
class QLocalServer;

// One running program per data directory. The program that holds the lock file beside the
// data files owns everything in that directory for its whole run: the core it finds through
// the PID file, the system proxy record, the log files. A later launch over the same
// directory finds the lock held, asks the holder over a local socket to show its window and
// ends without touching any of it. A lock left by a program that died is taken over. The
// hand-over socket lies in the user's private runtime directory (on Linux; Windows pipes carry
// the user's access list), where no other user can take its name first.
class InstanceLock : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *kLockFileName = "kelmar.lock";

    enum class Outcome {
        acquired, // this program holds the directory and listens for hand-overs
        heldElsewhere, // a live program holds it
        failed, // the lock file could not be made; see error()
    };

    explicit InstanceLock(QString dataDirectory, QObject *parent = nullptr);
    ~InstanceLock() override;

    // Tries once, without waiting. On success the lock is held until release() or until this
    // object goes.
    Outcome acquire();
    // For a start that follows its own predecessor (the elevated restart, a restart with another
    // renderer): that program still holds the directory for a moment while it ends, so a live
    // holder is tried again until `patience` has passed instead of being handed over to.
    QCoro::Task<Outcome> acquireWithin(std::chrono::milliseconds patience, Clock &clock);
    // Lets the lock go and stops listening for hand-overs; nothing when it is not held. Also
    // done when the application's event loop ends, so that every normal exit lets it go.
    void release();
    [[nodiscard]] bool isHeld() const { return m_held; }
    [[nodiscard]] QString error() const { return m_error; }
    // The local socket name, the same for every program over this directory.
    [[nodiscard]] QString serverName() const { return m_serverName; }

    // From a launch that did not get the lock: asks the holder to show its window. True when
    // the holder confirmed within `timeout`.
    QCoro::Task<bool> askHolderToShow(std::chrono::milliseconds timeout);

Q_SIGNALS:
    // A later launch over the same directory asked for the window.
    void showRequested();

private:
    void listen();
    void onConnection();
    [[nodiscard]] bool leftToThisProcess();

    QString m_dataDirectory;
    QString m_serverName;
    QLockFile m_lockFile;
    std::unique_ptr<QLocalServer> m_server;
    bool m_held = false;
    QString m_error;
};
