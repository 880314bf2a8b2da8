#include "app/core/app_initializer.h"
#include "app/core/helper_manager.h"
#include "app/core/password_manager.h"
#include "app/core/tray_manager_wrapper.h"
#include "app/core/window_ext_manager.h"
#include "app/utils/proxy_manager.h"
#include "config_manager_fixture.h"
#include "engine/host.h"
#include "fake_tray_facility.h"
#include "packages/proxy/proxy_platform.h"
#include "packages/window_ext/window_ext_manager.h"
#include "required_programs.h"
#include "run_coro.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace
{
// The native side of the "proxy" channel, answering after a real pause so that two exit
// requests can overlap inside the shutdown sequence.
class SlowProxyPlatform final : public ProxyPlatform
{
public:
    QCoro::Task<std::optional<bool>> startProxy(int, QStringList) override { co_return true; }
    QCoro::Task<std::optional<bool>> stopProxy(std::optional<PreviousProxy>) override
    {
        ++stops;
        co_await Clock::system().sleep(20ms);
        co_return true;
    }
    int stops = 0;
};

class AppInitializerTest : public ::testing::Test
{
protected:
    // Matches by prefix, so a line that ends in variable text, such as the clean-up error, can be
    // counted by its fixed start.
    int count(const QString &message) const
    {
        int n = 0;
        for (const auto &entry : s.logger.history(LogType::app)) {
            n += entry.message.startsWith(message) ? 1 : 0;
        }
        return n;
    }

    // Spins the event loop until `done` holds; false after two seconds.
    static bool spinUntil(const std::function<bool()> &done)
    {
        // Each pass gives the event loop at most 10 ms, so the condition and the deadline are
        // looked at often. The final call of done() counts a condition that came true during the
        // last pass.
        QDeadlineTimer deadline(2s);
        while (!done() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return done();
    }

    // Members are built in this order and destroyed in reverse, and later ones are constructed
    // from earlier ones: the window manager takes the channel, the channel takes the host's
    // messenger, and the initializer takes nearly all of them.
    ManagerServices s;
    PasswordManager passwords { *s.preferences, s.logger };
    HelperManager helper { s.paths };
    engine::Host host;
    WindowExtManager windowChannel { host.clientMessenger() };
    AppWindowExtManager windowExt { windowChannel };
    FakeTrayFacility trayFacility;
    TrayManagerWrapper tray { trayFacility, s.logger, s.paths };
    SlowProxyPlatform proxyPlatform;
    ProxyManager proxy { proxyPlatform, s.logger };
    // Stands before the initializer because the exit callback appends to it and must not outlive
    // it.
    std::vector<int> exits;
    AppInitializer initializer { AppServices { s.paths, s.logger, passwords, helper, *s.service, *s.generator,
                                     *s.manager, windowExt, tray, proxy, *s.configManager },
        [this](int code) { exits.push_back(code); } };
};

const QString kShutdownBegins = QStringLiteral("应用程序正在关闭，保存配置并清理资源...");
const QString kShutdownEnds = QStringLiteral("应用程序清理完成，准备退出");

TEST_F(AppInitializerTest, ExitPathsFiringTogetherRunTheShutdownSequenceOnce)
{
    // Exit requests are held back until start-up is reported finished, so this comes first to let
    // the two requests overlap.
    initializer.startupFinished();
    initializer.requestExit(); // the tray's exit entry
    initializer.requestExit(); // Alt+F4 while the first is still clearing the system proxy
    ASSERT_TRUE(spinUntil([this] { return !exits.empty(); }));
    spinUntil([] { return false; }); // time for a second sequence, if one were running

    EXPECT_EQ(exits, std::vector<int> { 0 });
    EXPECT_EQ(count(kShutdownBegins), 1);
    EXPECT_EQ(count(kShutdownEnds), 1);
    EXPECT_EQ(proxyPlatform.stops, 1);
}

TEST_F(AppInitializerTest, TheTrayIconIsTakenAwayAsTheLastStepBeforeTheExit)
{
    ASSERT_TRUE(tray.initialize());
    initializer.startupFinished();
    initializer.requestExit();
    ASSERT_TRUE(spinUntil([this] { return !exits.empty(); }));
    ASSERT_FALSE(trayFacility.calls.isEmpty());
    EXPECT_EQ(trayFacility.calls.last(), QStringLiteral("hide"));
    EXPECT_FALSE(tray.isInitialized());
}

TEST_F(AppInitializerTest, AnExitRequestDuringStartUpIsHonouredOnceStartUpIsThrough)
{
    initializer.requestExit(); // the system asks to terminate while the window is being built
    // When nothing starts, as expected, this waits the full two seconds. A shutdown that began too
    // early would end the wait at once and fail the next check.
    spinUntil([this] { return count(kShutdownBegins) > 0; });
    EXPECT_EQ(count(kShutdownBegins), 0) << "nothing is torn down while start-up runs";
    EXPECT_TRUE(exits.empty());

    initializer.startupFinished();
    ASSERT_TRUE(spinUntil([this] { return !exits.empty(); }));
    EXPECT_EQ(exits, std::vector<int> { 0 });
    EXPECT_EQ(count(kShutdownEnds), 1);
}

TEST_F(AppInitializerTest, AFailingShutdownStepStillReleasesWhatFollowsIt)
{
    // A scratch file that cannot be removed makes the temporary-file step throw.
    const QString stuck = s.paths.tempPath() + QStringLiteral("/stuck.txt");
    QFile file(stuck);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString missing = missingPrograms({ "chattr" });
    ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
    if (QProcess::execute(QStringLiteral("chattr"), { QStringLiteral("+i"), stuck }) != 0) {
        GTEST_SKIP() << "this file system cannot make a file undeletable";
    }
    ASSERT_TRUE(windowChannel.hasListener(&windowExt));

    runTask(initializer.saveAndCleanup());
    QProcess::execute(QStringLiteral("chattr"), { QStringLiteral("-i"), stuck });

    EXPECT_EQ(count(QStringLiteral("应用程序清理过程中出错: ")), 1);
    EXPECT_FALSE(windowChannel.hasListener(&windowExt)) << "the step after the failing one ran";
    EXPECT_EQ(count(kShutdownEnds), 1);
}
} // namespace
