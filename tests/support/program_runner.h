#pragma once

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <functional>

// Runs the built program from a private copy of build/app, with its own home directory so
// that it never touches the user's preference store.
class ProgramRunner
{
public:
    explicit ProgramRunner(const QString &appDir)
    {
        QProcess::execute(QStringLiteral("cp"), { QStringLiteral("-r"), appDir + QStringLiteral("/."), m_dir.path() });
        // Only what is installed with the program: a run by hand leaves logs, settings and
        // preferences beside the built program, and a test must not start from them.
        const QDir data(m_dir.filePath(QStringLiteral("data")));
        const auto entries = data.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        for (const QString &entry : entries) {
            if (entry != QLatin1String("bundle")) {
                QFileInfo(data.filePath(entry)).isDir() ? QDir(data.filePath(entry)).removeRecursively()
                                                        : QFile::remove(data.filePath(entry));
            }
        }
        QDir(m_dir.path()).mkpath(QStringLiteral("home/.config"));
        // The session's runtime directory is the user's alone; the program refuses any other.
        QDir(m_dir.path()).mkpath(QStringLiteral("home/runtime"));
        QFile::setPermissions(runtimeDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    [[nodiscard]] QString dir() const { return m_dir.path(); }
    [[nodiscard]] QString path(const QString &relative) const { return m_dir.filePath(relative); }
    [[nodiscard]] QString home() const { return path(QStringLiteral("home")); }
    [[nodiscard]] QString runtimeDir() const { return path(QStringLiteral("home/runtime")); }
    QProcess &process() { return m_process; }

    // What the program runs with: its own home, no display, no session bus, and `extra`.
    [[nodiscard]] QProcessEnvironment environment(const QProcessEnvironment &extra = {}) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), home());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home() + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home() + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        for (const auto &key : extra.keys()) {
            env.insert(key, extra.value(key));
        }
        return env;
    }

    void start(const QProcessEnvironment &extra = {})
    {
        m_output.clear();
        m_process.setProcessEnvironment(environment(extra));
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.setWorkingDirectory(m_dir.path());
        m_process.start(path(QStringLiteral("kelmar")), {});
        m_process.waitForStarted(10000);
    }

    // The same as another user (`uid`, which is also its group) through setpriv; the caller
    // makes the folders that user needs its own.
    void startAs(unsigned int uid, const QProcessEnvironment &extra = {})
    {
        m_output.clear();
        m_process.setProcessEnvironment(environment(extra));
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.setWorkingDirectory(m_dir.path());
        m_process.start(QStringLiteral("setpriv"),
            { QStringLiteral("--reuid=%1").arg(uid), QStringLiteral("--regid=%1").arg(uid),
                QStringLiteral("--clear-groups"), path(QStringLiteral("kelmar")) });
        m_process.waitForStarted(10000);
    }

    // Reads output until `done` holds or the time runs out.
    bool waitFor(const std::function<bool()> &done, std::chrono::milliseconds timeout = std::chrono::seconds(30))
    {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > timeout.count()) {
                return false;
            }
            m_process.waitForReadyRead(100);
            m_output += m_process.readAll();
        }
        return true;
    }

    QString output()
    {
        m_output += m_process.readAll();
        return QString::fromUtf8(m_output);
    }

    [[nodiscard]] QString appLog() const
    {
        QFile file(path(
            QStringLiteral("data/logs/app_%1.log").arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")))));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // SIGTERM, then the exit code (or -2 when the program did not end in time).
    int terminate(std::chrono::milliseconds timeout = std::chrono::seconds(20))
    {
        m_process.terminate();
        if (!m_process.waitForFinished(static_cast<int>(timeout.count()))) {
            m_process.kill();
            m_process.waitForFinished();
            return -2;
        }
        m_output += m_process.readAll();
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }

    ~ProgramRunner()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QByteArray m_output;
};
