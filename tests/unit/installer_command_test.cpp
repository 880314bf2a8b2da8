#include "app/core/app_logger.h"
#include "app/core/installer_command.h"
#include "app/core/instance_lock.h"
#include "app/utils/process_manager.h"
#include "app/utils/proxy_manager.h"
#include "manual_clock.h"
#include "packages/proxy/proxy_platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace std::chrono_literals;

namespace
{
constexpr int kLeftOverPort = 18765;

// The system proxy as a copy that was killed left it: pointing at its port. Notes whether the
// directory was still held by someone else when it was put back.
class LeftOverProxy final : public ProxyPlatform
{
public:
    QCoro::Task<std::optional<bool>> startProxy(int, QStringList) override { co_return true; }
    QCoro::Task<std::optional<bool>> stopProxy(std::optional<PreviousProxy>) override
    {
        ++stops;
        restoredWhileHeldElsewhere = holder && holder->isHeld();
        pointing = false;
        co_return true;
    }
    QCoro::Task<std::optional<bool>> proxyPointsAt(int port) override
    {
        ++queries;
        co_return pointing &&port == kLeftOverPort;
    }

    const InstanceLock *holder = nullptr;
    bool pointing = true;
    int queries = 0;
    int stops = 0;
    bool restoredWhileHeldElsewhere = false;
};

// The copy that runs over the data directory, as the installer finds it.
enum class Running {
    none,
    quitsWhenAsked, // a program, which lets the directory go once its shutdown is through
    agreesButStays, // one whose shutdown never ends
    deaf, // one that hangs, or another user's: nobody answers on the socket
    fileInTheWay, // no copy, and no directory either: a plain file where it belongs
};

class Holder
{
public:
    Holder(const QString &dataDirectory, Running running)
        : m_lock(dataDirectory)
    {
        if (running == Running::none || running == Running::fileInTheWay) {
            return;
        }
        m_lock.setAnswersHandOvers(running != Running::deaf);
        EXPECT_EQ(m_lock.acquire(), InstanceLock::Outcome::acquired);
        if (running == Running::quitsWhenAsked) {
            QObject::connect(&m_lock, &InstanceLock::quitRequested, &m_lock,
                [this] { QTimer::singleShot(0, &m_lock, [this] { m_lock.release(); }); });
        }
    }

    [[nodiscard]] InstanceLock &lock() { return m_lock; }

private:
    InstanceLock m_lock;
};

QCoro::Task<> into(QCoro::Task<int> task, std::optional<int> &result) { result = co_await task; }

class InstallerCommandTest : public ::testing::Test
{
protected:
    // Runs the command to its end, the clock moving 100 ms with each turn of the event loop, so
    // that the whole patience passes in no time for a holder that never lets go.
    int run(QCoro::Task<int> task)
    {
        std::optional<int> result;
        auto running = into(std::move(task), result);
        QElapsedTimer timer;
        timer.start();
        while (!result && timer.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            clock.advance(100ms);
        }
        return result.value_or(-1);
    }

    void write(const QString &path, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // What a copy that was killed leaves: the record of its port and its PID folder.
    void leaveARunBehind()
    {
        write(record, QStringLiteral(R"({"host":"127.0.0.1","ports":[%1]})").arg(kLeftOverPort).toUtf8());
        write(pidFile, "999999999");
        write(data + QStringLiteral("/configs/app_config.json"), R"({"mixed-port": 7890})");
    }

    QTemporaryDir root;
    const QString data = root.filePath(QStringLiteral("data"));
    const QString record = data + QStringLiteral("/") + QString::fromLatin1(ProxyManager::kRecordFileName);
    const QString pidFolder = root.filePath(QStringLiteral("runtime/kelmar-0123456789abcdef"));
    const QString pidFile = pidFolder + QStringLiteral("/libclash-helper.exe.pid");
    AppLogger logger;
    LeftOverProxy platform;
    ProxyManager proxy { platform, logger };
    ProcessManager processes { logger, pidFile };
    ManualClock clock;
    InstallerCommand command { data, proxy, processes, clock };
};

TEST_F(InstallerCommandTest, QuitEndsTheRunningCopyAndSaysWhenItCannot)
{
    struct Case {
        const char *name;
        Running running;
        int exitCode;
    };
    const Case cases[] = {
        { "nothing runs", Running::none, InstallerCommand::kDone },
        { "a copy that quits", Running::quitsWhenAsked, InstallerCommand::kDone },
        { "a copy whose shutdown never ends", Running::agreesButStays, InstallerCommand::kStillRunning },
        { "a copy that does not answer", Running::deaf, InstallerCommand::kNoAnswer },
        { "a file where the directory belongs", Running::fileInTheWay, InstallerCommand::kUnusable },
    };
    for (const Case &c : cases) {
        QDir(data).removeRecursively();
        QFile::remove(data);
        if (c.running == Running::fileInTheWay) {
            write(data, "not a directory");
        }
        Holder holder(data, c.running);
        QSignalSpy asked(&holder.lock(), &InstanceLock::quitRequested);
        QSignalSpy shown(&holder.lock(), &InstanceLock::showRequested);

        EXPECT_EQ(run(command.quit()), c.exitCode) << c.name;
        EXPECT_EQ(asked.count(), c.running == Running::quitsWhenAsked || c.running == Running::agreesButStays ? 1 : 0)
            << c.name;
        EXPECT_EQ(shown.count(), 0) << c.name;
        if (c.exitCode == InstallerCommand::kDone) {
            // Nothing of the command's own stays behind: the next start takes the directory.
            EXPECT_FALSE(holder.lock().isHeld()) << c.name;
            InstanceLock next(data);
            EXPECT_EQ(next.acquire(), InstanceLock::Outcome::acquired) << c.name;
        }
    }
}

TEST_F(InstallerCommandTest, UninstallPutsALeftOverProxyBackAndRemovesThePidFolderOnceTheDirectoryIsItsOwn)
{
    leaveARunBehind();
    Holder holder(data, Running::quitsWhenAsked);
    platform.holder = &holder.lock();

    EXPECT_EQ(run(command.uninstall()), InstallerCommand::kDone);
    EXPECT_EQ(platform.stops, 1) << "the proxy that still pointed at the port is put back";
    EXPECT_FALSE(platform.restoredWhileHeldElsewhere) << "only once the running copy had let go";
    EXPECT_FALSE(QFile::exists(record));
    EXPECT_FALSE(QFileInfo::exists(pidFolder));
    EXPECT_TRUE(QFileInfo::exists(root.filePath(QStringLiteral("runtime")))) << "the user's own directory stays";
    EXPECT_TRUE(QFile::exists(data + QStringLiteral("/configs/app_config.json")))
        << "the user's data is not its to remove";
    InstanceLock next(data);
    EXPECT_EQ(next.acquire(), InstanceLock::Outcome::acquired) << "the lock is let go";
}

TEST_F(InstallerCommandTest, UninstallTouchesNothingWhileACopyThatDoesNotQuitHoldsTheDirectory)
{
    leaveARunBehind();
    for (const Running running : { Running::deaf, Running::agreesButStays }) {
        Holder holder(data, running);
        const int expected = running == Running::deaf ? InstallerCommand::kNoAnswer : InstallerCommand::kStillRunning;
        EXPECT_EQ(run(command.uninstall()), expected);
        EXPECT_EQ(platform.queries, 0) << "its proxy is its own";
        EXPECT_TRUE(QFile::exists(record));
        EXPECT_TRUE(QFile::exists(pidFile)) << "and so is its core";
    }
}
} // namespace
