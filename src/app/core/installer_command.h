#pragma once

#include <QCoroTask>
#include <QString>

#include <chrono>

class Clock;
class InstanceLock;
class ProcessManager;
class ProxyManager;
struct LaunchArguments;

// The runs the installer makes of the program and waits on: "--quit" before it replaces the
// program's files, "--uninstall" before it removes them. The installer cannot speak the
// program's hand-over socket, so the program does it for it, without a window.
//
// Both first end the copy that runs over this data directory, asking it over that socket to quit
// as its tray's "退出" would (it stops its core and puts the system proxy back), and wait until it
// has let the directory go; a core that a killed copy left running is stopped too, as the next
// start would. "--uninstall" then, still holding the directory, undoes what only the program
// knows of: a system proxy such a copy left pointing at its port is put back as the next start
// would, and its PID folder, which lies outside the program's own, goes.
class InstallerCommand
{
public:
    // The exit codes the installer reads.
    enum ExitCode : int {
        kDone = 0, // no copy runs over the directory (any more)
        kNoAnswer = 2, // a copy holds it and did not answer: one that hangs, or another user's
        kStillRunning = 3, // it agreed to quit, but still held the directory when the patience ran out
        kUnusable = 4, // the directory cannot hold a lock file, so no copy runs over it either
    };

    // The holder answers from its event loop at once; a busy one still answers within this.
    static constexpr std::chrono::milliseconds kAnswerTimeout { 2000 };
    // The holder's shutdown sequence may give its core the whole stop time-out (5 s) and then
    // kill it and wait again, under Wine more slowly still.
    static constexpr std::chrono::milliseconds kPatience { 20000 };

    InstallerCommand(QString dataDirectory, ProxyManager &proxyManager, ProcessManager &processManager, Clock &clock);

    QCoro::Task<int> quit();
    QCoro::Task<int> uninstall();

    // For main: runs the mode `launch` names in the application's event loop, which must exist,
    // on the program's own services; returns its exit code.
    static int exec(const LaunchArguments &launch);

private:
    // Ends with `lock` held (kDone), or with why it could not be taken.
    QCoro::Task<int> takeFromHolder(InstanceLock &lock);
    QCoro::Task<> stopLeftOverCore();
    void removePidFolder();

    QString m_dataDirectory;
    ProxyManager &m_proxyManager;
    ProcessManager &m_processManager;
    Clock &m_clock;
};
