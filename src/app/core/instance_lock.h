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
// ends without touching any of it. The installer asks the holder over the same socket to quit,
// before it replaces or removes the program's files. A lock left by a program that died is taken
// over. The hand-over socket lies in the user's private runtime directory (on Linux; Windows
// pipes carry the user's access list), where no other user can take its name first.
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
    // A lock taken only to work on the directory (the installer's modes, which have no window)
    // answers no later launch: telling one that its window was shown would be a lie. Set before
    // acquiring.
    void setAnswersHandOvers(bool answers) { m_answersHandOvers = answers; }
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
    // From a launch that did not get the lock: asks the holder to quit as its own exit paths do,
    // through its shutdown sequence. True when the holder agreed within `timeout`; it lets the
    // directory go once that sequence is through.
    QCoro::Task<bool> askHolderToQuit(std::chrono::milliseconds timeout);

Q_SIGNALS:
    // A later launch over the same directory asked for the window.
    void showRequested();
    // The installer asked this program to quit.
    void quitRequested();

private:
    QCoro::Task<bool> askHolder(QByteArray request, QByteArray answer, std::chrono::milliseconds timeout);
    void listen();
    void onConnection();
    [[nodiscard]] bool leftToThisProcess();

    QString m_dataDirectory;
    QString m_serverName;
    QLockFile m_lockFile;
    std::unique_ptr<QLocalServer> m_server;
    bool m_held = false;
    bool m_answersHandOvers = true;
    QString m_error;
};
