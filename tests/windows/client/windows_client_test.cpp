// The packaged Windows program under Wine, used as a user would: on a private X server with a
// notification area, against the account sandbox on loopback, pressed with xdotool.

#include "tray_desktop.h"
#include "wine_program.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace
{
using namespace std::chrono_literals;

bool waitUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout = 60s)
{
    return ::waitUntil(done, timeout);
}

void pause(std::chrono::milliseconds time) { QThread::msleep(static_cast<unsigned long>(time.count())); }

// The message Windows sends every window when the user's choice of light or dark apps changes.
void announceColourSetChange(const Wine &wine)
{
    wine.run({ QStringLiteral(KELMAR_WINDOWS_TEST_PROGRAM), QStringLiteral("--announce-colour-set-change") });
}

// One request from Linux through the program's mixed port to the sandbox; its HTTP status.
int requestThroughProxy(int mixedPort, const QString &url)
{
    QProcess curl;
    curl.start(QStringLiteral("curl"),
        { QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-w"),
            QStringLiteral("%{http_code}"), QStringLiteral("--max-time"), QStringLiteral("10"), QStringLiteral("-x"),
            QStringLiteral("http://127.0.0.1:%1").arg(mixedPort), url });
    curl.waitForFinished(15000);
    return QString::fromLatin1(curl.readAllStandardOutput()).toInt();
}

// The home screen's background below the node card: white, or dark grey in dark mode.
std::optional<bool> homeLooksDark(const TrayDesktop &desktop, const QString &shot)
{
    if (!desktop.screenshot(shot)) {
        return std::nullopt;
    }
    const QImage screen(shot);
    const QPoint at = desktop.windowOrigin() + QPoint(250, 750);
    if (screen.isNull() || !screen.rect().contains(at)) {
        return std::nullopt;
    }
    return qGray(screen.pixel(at)) < 100;
}

// Whether a good part of an area of a screenshot is strongly red, as a flag of Hong Kong is and
// neither the letters "HK" nor the card behind them are.
bool looksRed(const QImage &screen, const QRect &area)
{
    int red = 0;
    int all = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (!screen.rect().contains(x, y)) {
                continue;
            }
            const QColor colour = screen.pixelColor(x, y);
            ++all;
            red += colour.red() > 180 && colour.green() < 110 && colour.blue() < 110 ? 1 : 0;
        }
    }
    return all > 0 && red * 4 > all;
}

// Where the first node's flag and the selected node's flag are drawn, from the window's corner.
constexpr QRect kFirstCardFlag { 28, 91, 20, 15 };
constexpr QRect kSelectorFlag { 61, 576, 22, 16 };

class WindowsClient : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!QFile::exists(kPackage + QStringLiteral("/kelmar.exe"))) {
            GTEST_SKIP() << "no Windows package (scripts/build-windows makes it)";
        }
        ASSERT_TRUE(desktop.missing().isEmpty()) << desktop.missing().toStdString();
        const QString tools = missingPrograms({ "curl", "kill" });
        ASSERT_TRUE(tools.isEmpty()) << tools.toStdString();
        ASSERT_TRUE(sandbox.startError().isEmpty()) << sandbox.startError().toStdString();
        // Every run starts as a new user would: no preferences, no system proxy, and a Wine
        // session of its own, which knows this screen.
        wine.killSession();
        QFile::remove(wine.preferenceFile());
        // The screens in their source language, Simplified Chinese, whatever the locale Wine
        // takes from this machine: the positions pressed below are that layout's.
        wine.storeLanguage(QStringLiteral("zh_CN"));
        wine.setProxyEnabled(false);
        wine.setLightTheme(true);
    }

    void click(QPoint at) { desktop.click(desktop.windowOrigin() + at, 1); }

    TrayDesktop desktop;
    Wine wine { desktop.environment(), QStringLiteral(KELMAR_WINE_PREFIX) };
    AccountSandbox sandbox { AccountSandbox::Options { true, {} } };
};

// Wine's notification-area icons are windows of its desktop process.
const QString kWineTrayIcon = QStringLiteral(R"(\(has no name\): \("explorer\.exe" "explorer\.exe"\))");

TEST_F(WindowsClient, StartsSignsInRunsTheProxyThroughWinInetRecoversTheCoreAndQuitsFromTheTray)
{
    // A proxy server of the user's own, switched off: the program hands it back as it found it.
    const QString userServer = QStringLiteral("proxy.example.invalid:3128");
    wine.setProxyServer(userServer);
    PackagedProgram program(wine, sandbox);
    program.start();

    // The window and the start-up records.
    ASSERT_TRUE(waitUntil([&] { return desktop.windowShown(); }, 120s))
        << program.output().toStdString() << program.appLog().toStdString();
    ASSERT_TRUE(program.logs(QStringLiteral("应用启动"))) << program.output().toStdString();
    EXPECT_FALSE(program.output().contains(QStringLiteral("写入日志失败"))) << program.output().toStdString();
    EXPECT_TRUE(program.appLog().contains(QStringLiteral("系统: windows")));
    EXPECT_TRUE(program.appLog().contains(QStringLiteral("版本: " KELMAR_VERSION "\n")));
    ASSERT_TRUE(program.logs(QStringLiteral("托盘管理器初始化成功")));
    pause(3s); // the welcome screen settles
    QDir().mkpath(QStringLiteral(KELMAR_SCREENSHOT_DIR));
    desktop.screenshot(QStringLiteral(KELMAR_SCREENSHOT_DIR "/windows-welcome.png"));

    // Sign in with "记住我".
    ASSERT_TRUE(program.logs(QStringLiteral("用户未登录，跳转到登录页面"))) << program.appLog().toStdString();
    pause(2s);
    click(Layout::loginEmail);
    desktop.type(AccountSandbox::kDemoEmail);
    click(Layout::loginPassword);
    desktop.type(AccountSandbox::kDemoPassword);
    click(Layout::rememberMe);
    desktop.screenshot(QStringLiteral(KELMAR_SCREENSHOT_DIR "/windows-login.png"));
    click(Layout::loginButton);
    ASSERT_TRUE(program.logs(QStringLiteral("登录成功: "))) << program.appLog().toStdString();
    pause(3s);
    desktop.screenshot(QStringLiteral(KELMAR_SCREENSHOT_DIR "/windows-dashboard.png"));

    // The remembered password is stored protected, never as it was typed.
    QFile preferences(wine.preferenceFile());
    ASSERT_TRUE(preferences.open(QIODevice::ReadOnly)) << wine.preferenceFile().toStdString();
    const QString stored = QString::fromUtf8(preferences.readAll());
    EXPECT_FALSE(stored.contains(AccountSandbox::kDemoPassword));
    EXPECT_TRUE(stored.contains(QStringLiteral("dpapi:"))) << stored.toStdString();

    // The sandbox's node names begin with a flag, which Windows' fonts would draw as two
    // letters: the list and the selector draw it as a flag (the first node's is red).
    click(Layout::nodeSelector);
    ASSERT_TRUE(program.logs(QStringLiteral("节点页面初始化完成"))) << program.appLog().toStdString();
    pause(3s);
    const QString nodesShot = QStringLiteral(KELMAR_SCREENSHOT_DIR "/windows-nodes-flags.png");
    ASSERT_TRUE(desktop.screenshot(nodesShot));
    EXPECT_TRUE(looksRed(QImage(nodesShot), kFirstCardFlag.translated(desktop.windowOrigin())))
        << "no flag before the first node's name in " << nodesShot.toStdString();
    click(Layout::firstNodeCard);
    pause(3s);
    const QString selectorShot = QStringLiteral(KELMAR_SCREENSHOT_DIR "/windows-dashboard-node-flag.png");
    ASSERT_TRUE(desktop.screenshot(selectorShot));
    EXPECT_TRUE(looksRed(QImage(selectorShot), kSelectorFlag.translated(desktop.windowOrigin())))
        << "no flag before the selected node's name in " << selectorShot.toStdString();

    // The start-with-the-system switch writes the Run value naming this program, shows a value
    // removed elsewhere (Task Manager's start-up tab) as off, and removes it.
    wine.removeStartWithSystemValue();
    click(Layout::settingsTab);
    pause(2s);
    click(Layout::startWithSystemSwitch);
    const QString runValue = QStringLiteral("\"%1\" --minimized").arg(program.windowsPath());
    EXPECT_TRUE(waitUntil([&] { return wine.startWithSystemValue() == runValue; }, 10s))
        << wine.startWithSystemValue().toStdString() << " instead of " << runValue.toStdString();
    desktop.screenshot(QStringLiteral(KELMAR_SCREENSHOT_DIR "/windows-settings-start-with-system.png"));
    wine.removeStartWithSystemValue();
    click(Layout::dashboardTab);
    pause(2s);
    click(Layout::settingsTab);
    pause(2s);
    click(Layout::startWithSystemSwitch);
    EXPECT_TRUE(waitUntil([&] { return wine.startWithSystemValue() == runValue; }, 10s))
        << "the switch showed the removed value as on";
    click(Layout::startWithSystemSwitch);
    EXPECT_TRUE(waitUntil([&] { return wine.startWithSystemValue().isEmpty(); }, 10s));
    EXPECT_TRUE(program.appLog().contains(QStringLiteral("已取消开机自动启动")));
    click(Layout::dashboardTab);
    pause(2s);

    // The power button: the core runs and WinINet points at the mixed port.
    click(Layout::powerButton);
    ASSERT_TRUE(program.logs(QStringLiteral("系统代理设置成功"), 90s))
        << program.appLog().toStdString() << program.output().toStdString();
    EXPECT_EQ(corePids().size(), 1);
    EXPECT_EQ(wine.internetSetting(QStringLiteral("ProxyEnable")), QStringLiteral("0x1"));
    EXPECT_TRUE(wine.internetSetting(QStringLiteral("ProxyServer"))
                    .contains(QStringLiteral("127.0.0.1:%1").arg(program.mixedPort())));
    EXPECT_EQ(
        requestThroughProxy(program.mixedPort(), sandbox.httpUrl() + QStringLiteral("/api/client/v3/version")), 200);
    desktop.screenshot(QStringLiteral(KELMAR_SCREENSHOT_DIR "/windows-dashboard-running.png"));

    // The core killed from outside comes back by itself.
    const QStringList first = corePids();
    ASSERT_EQ(first.size(), 1);
    QProcess::execute(QStringLiteral("kill"), { QStringLiteral("-9"), first.front() });
    ASSERT_TRUE(waitUntil(
        [&] {
            const QStringList now = corePids();
            return now.size() == 1 && now.front() != first.front();
        },
        120s))
        << program.appLog().toStdString();
    EXPECT_TRUE(program.logs(QStringLiteral("任务结果: 自动重启成功")));

    // The elevated restart, as the plug-in makes it: the program started again with
    // "--runas-admin" while this one still runs, which then ends without its shutdown sequence.
    // (Wine runs every program as an administrator, so the TUN switch itself never asks for it
    // here.) The new one waits for the old one's lock instead of handing over to a program on its
    // way out; it mends the system proxy the old one left pointing at its dead core.
    // The new start finds the system in dark mode.
    wine.setLightTheme(false);
    const qsizetype processesOfOneProgram = programPids().size();
    std::unique_ptr<QProcess> predecessor = program.start({ QStringLiteral("--runas-admin") });
    ASSERT_TRUE(waitUntil([&] { return program.output().contains(QStringLiteral("等待其退出")); }, 120s))
        << program.output().toStdString();
    QProcess::execute(QStringLiteral("kill"), { QStringLiteral("-9"), QString::number(predecessor->processId()) });
    ASSERT_TRUE(predecessor->waitForFinished(30000));
    ASSERT_TRUE(program.logs(QStringLiteral("用户已登录，跳转到主页"), 120s)) << program.output().toStdString();
    EXPECT_TRUE(program.appLog().contains(QStringLiteral("已恢复上次运行遗留的系统代理")))
        << program.appLog().toStdString();
    EXPECT_EQ(wine.internetSetting(QStringLiteral("ProxyEnable")), QStringLiteral("0x0"));
    EXPECT_TRUE(waitUntil([&] { return programPids().size() == processesOfOneProgram; }, 30s))
        << programPids().join(u' ').toStdString();
    EXPECT_TRUE(waitUntil([&] { return desktop.windowShown(); }, 30s));
    ASSERT_TRUE(program.logs(QStringLiteral("ClashService启动成功"))) << program.appLog().toStdString();
    EXPECT_EQ(corePids().size(), 1);
    EXPECT_FALSE(program.output().contains(QStringLiteral("已在运行"))) << program.output().toStdString();

    // Dark, as the system asks, and light again as soon as the user switches back.
    pause(3s);
    EXPECT_EQ(homeLooksDark(desktop, QStringLiteral(KELMAR_SCREENSHOT_DIR "/windows-dashboard-dark.png")), true);
    wine.setLightTheme(true);
    announceColourSetChange(wine);
    EXPECT_TRUE(waitUntil(
        [&] {
            return homeLooksDark(desktop, QStringLiteral(KELMAR_SCREENSHOT_DIR "/windows-dashboard-light.png"))
                == false;
        },
        20s));
    click(Layout::powerButton);
    ASSERT_TRUE(program.logs(QStringLiteral("系统代理设置成功"), 90s)) << program.appLog().toStdString();
    EXPECT_EQ(
        requestThroughProxy(program.mixedPort(), sandbox.httpUrl() + QStringLiteral("/api/client/v3/version")), 200);

    // The stop clears WinINet's proxy.
    pause(5s);
    click(Layout::powerButton);
    ASSERT_TRUE(program.logs(QStringLiteral("任务结果: 代理服务已停止"), 60s)) << program.appLog().toStdString();
    EXPECT_TRUE(program.appLog().contains(QStringLiteral("系统代理清除成功")));
    EXPECT_EQ(wine.internetSetting(QStringLiteral("ProxyEnable")), QStringLiteral("0x0"));
    EXPECT_EQ(wine.internetSetting(QStringLiteral("ProxyServer")), userServer);

    // "退出" in the tray menu ends the program with 0 and leaves no core. The menu is pressed
    // from the keyboard, and it can close before the keys reach it (seen while the stop's
    // notification was still up): it is opened again until the exit has begun.
    std::optional<QPoint> icon;
    ASSERT_TRUE(waitUntil([&] { return (icon = desktop.trayIcon(kWineTrayIcon)).has_value(); }));
    pause(3s); // the stop's notification has gone
    bool exiting = false;
    for (int attempt = 0; attempt < 3 && !exiting; ++attempt) {
        desktop.click(*icon, 3);
        pause(1s);
        desktop.keys({ QStringLiteral("Up"), QStringLiteral("Return") });
        exiting = program.logs(QStringLiteral("从托盘菜单退出应用"), 10s);
    }
    ASSERT_TRUE(exiting) << program.appLog().toStdString();
    EXPECT_TRUE(program.appLog().contains(QStringLiteral("托盘图标被右键点击")));
    ASSERT_TRUE(program.process().waitForFinished(60000)) << program.appLog().toStdString();
    EXPECT_EQ(program.process().exitCode(), 0);
    EXPECT_TRUE(waitUntil([] { return corePids().isEmpty(); }, 30s));

    // Signed out on this device but remembered: the next start fills the form from the
    // protected store.
    QString withoutToken = stored;
    withoutToken.remove(QRegularExpression(QStringLiteral("(?m)^token=.*\n")));
    ASSERT_NE(withoutToken, stored);
    preferences.close();
    ASSERT_TRUE(preferences.open(QIODevice::WriteOnly | QIODevice::Truncate));
    preferences.write(withoutToken.toUtf8());
    preferences.close();
    program.start();
    ASSERT_TRUE(program.logs(QStringLiteral("自动填充登录信息: ") + AccountSandbox::kDemoEmail, 120s))
        << program.appLog().toStdString();
    pause(3s);
    desktop.screenshot(QStringLiteral(KELMAR_SCREENSHOT_DIR "/windows-login-remembered.png"));

    // Alt+F4 on the window ends the program through the shutdown sequence. Windows turns the
    // keys into a close request first, which would only hide the window to the tray.
    const QString shutDown = QStringLiteral("应用程序清理完成，准备退出");
    const qsizetype shutDownsBefore = program.appLog().count(shutDown);
    click(Layout::titleStrip);
    pause(1s);
    desktop.keys({ QStringLiteral("alt+F4") });
    ASSERT_TRUE(program.process().waitForFinished(60000)) << program.appLog().toStdString();
    EXPECT_EQ(program.process().exitCode(), 0);
    EXPECT_EQ(program.appLog().count(shutDown), shutDownsBefore + 1) << program.appLog().toStdString();
    EXPECT_TRUE(waitUntil([] { return corePids().isEmpty(); }, 30s));
    // Started as the Run value starts it: in the tray, with no window until its icon is clicked.
    program.removeAppLog();
    program.start({ QStringLiteral("--minimized") });
    ASSERT_TRUE(program.logs(QStringLiteral("托盘管理器初始化成功"), 120s)) << program.appLog().toStdString();
    std::optional<QPoint> minimizedIcon;
    ASSERT_TRUE(waitUntil([&] { return (minimizedIcon = desktop.trayIcon(kWineTrayIcon)).has_value(); }));
    ASSERT_TRUE(program.logs(QStringLiteral("自动填充登录信息: ") + AccountSandbox::kDemoEmail, 120s))
        << "the start-up ran on without a window";
    pause(3s);
    EXPECT_FALSE(desktop.windowShown());
    desktop.click(*minimizedIcon, 1);
    EXPECT_TRUE(waitUntil([&] { return desktop.windowShown(); }, 30s));

    // Killed, the program leaves its instance lock behind, and Wine hands the next start the
    // dead holder's process ID: that start takes the lock over instead of refusing to run.
    wine.killSession();
    ASSERT_TRUE(program.process().waitForFinished(30000));
    // Each start begins its logs afresh; the dead session's are set aside first so that
    // only the new start's records are read.
    program.removeAppLog();
    program.start();
    const bool startedAgain = program.logs(QStringLiteral("托盘管理器初始化成功"), 120s);
    // A start that finds the lock held ends at once; its console line says why.
    program.process().waitForFinished(startedAgain ? 1000 : 30000);
    const QString output = program.output();
    EXPECT_TRUE(startedAgain) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("已在运行"))) << output.toStdString();
}

// Windows in English and no language chosen: the program takes English from the system, shows
// the English sign-in form and signs in from it.
TEST_F(WindowsClient, FollowsAnEnglishWindowsAndSignsInFromTheEnglishForm)
{
    QFile::remove(wine.preferenceFile());
    wine.setLocale(QStringLiteral("en_US.UTF-8"));
    PackagedProgram program(wine, sandbox);
    program.start();
    ASSERT_TRUE(waitUntil([&] { return desktop.windowShown(); }, 120s))
        << program.output().toStdString() << program.appLog().toStdString();
    // The catalogue embedded in the package, chosen from Windows' language.
    ASSERT_TRUE(waitUntil([&] { return program.output().contains(QStringLiteral("界面语言: en（跟随系统 en")); }, 60s))
        << program.output().toStdString();
    EXPECT_FALSE(program.output().contains(QStringLiteral("无法加载界面语言"))) << program.output().toStdString();
    ASSERT_TRUE(program.logs(QStringLiteral("用户未登录，跳转到登录页面"), 120s)) << program.appLog().toStdString();
    pause(2s);
    QDir().mkpath(QStringLiteral(KELMAR_SCREENSHOT_DIR));
    desktop.screenshot(QStringLiteral(KELMAR_SCREENSHOT_DIR "/windows-login-en.png"));

    // Tab reaches the password from the username.
    click(Layout::englishLoginEmail);
    desktop.type(AccountSandbox::kDemoEmail);
    desktop.keys({ QStringLiteral("Tab") });
    desktop.type(AccountSandbox::kDemoPassword);
    click(Layout::englishLoginButton);
    ASSERT_TRUE(program.logs(QStringLiteral("登录成功: "))) << program.appLog().toStdString();
    pause(3s);
    desktop.screenshot(QStringLiteral(KELMAR_SCREENSHOT_DIR "/windows-dashboard-en.png"));
    // The choice was the system's: nothing of it stored.
    QFile preferences(wine.preferenceFile());
    ASSERT_TRUE(preferences.open(QIODevice::ReadOnly));
    EXPECT_FALSE(preferences.readAll().contains("ui_language"));
}

// A laptop's 1366 × 768 screen, where the 920-high window does not fit: it takes the screen's
// height, with its title strip (the only place to drag it and its buttons) on the screen.
TEST(WindowsClientOnALaptopScreen, TheWindowFitsTheScreenWithItsTitleStripOnIt)
{
    if (!QFile::exists(kPackage + QStringLiteral("/kelmar.exe"))) {
        GTEST_SKIP() << "no Windows package (scripts/build-windows makes it)";
    }
    TrayDesktop desktop(QSize(1366, 768));
    ASSERT_TRUE(desktop.missing().isEmpty()) << desktop.missing().toStdString();
    AccountSandbox sandbox { AccountSandbox::Options { true, {} } };
    ASSERT_TRUE(sandbox.startError().isEmpty()) << sandbox.startError().toStdString();
    Wine wine { desktop.environment(), QStringLiteral(KELMAR_WINE_PREFIX) };
    // A session left from a test before still knows that one's screen.
    wine.killSession();
    QFile::remove(wine.preferenceFile());
    wine.setProxyEnabled(false);
    wine.setLightTheme(true);
    PackagedProgram program(wine, sandbox);
    program.start();

    ASSERT_TRUE(waitUntil([&] { return desktop.windowShown(); }, 120s)) << program.output().toStdString();
    ASSERT_TRUE(program.logs(QStringLiteral("用户未登录，跳转到登录页面"), 120s)) << program.appLog().toStdString();
    pause(3s);
    const QRect window = desktop.windowGeometry();
    EXPECT_EQ(window.size(), QSize(500, 768));
    EXPECT_GE(window.top(), 0);
    EXPECT_LE(window.bottom(), 767);
    EXPECT_GE(window.left(), 0);
    EXPECT_LE(window.right(), 1365);
    QDir().mkpath(QStringLiteral(KELMAR_SCREENSHOT_DIR));
    EXPECT_TRUE(desktop.screenshot(QStringLiteral(KELMAR_SCREENSHOT_DIR "/windows-laptop-login.png")));

    // The title strip is on the screen: Alt+F4 after a click on it ends the program.
    desktop.click(window.topLeft() + Layout::titleStrip, 1);
    pause(1s);
    desktop.keys({ QStringLiteral("alt+F4") });
    ASSERT_TRUE(program.process().waitForFinished(60000)) << program.appLog().toStdString();
    EXPECT_EQ(program.process().exitCode(), 0);
}
// What Explorer's properties, Task Manager and the UAC and firewall prompts read from the
// program: the build's version and the name its window shows.
TEST(WindowsPackage, TheProgramCarriesTheBuildsVersionWhereWindowsReadsIt)
{
    if (!QFile::exists(kPackage + QStringLiteral("/kelmar.exe"))) {
        GTEST_SKIP() << "no Windows package (scripts/build-windows makes it)";
    }
    QTemporaryDir dir;
    const QString report = dir.filePath(QStringLiteral("version.txt"));
    QProcessEnvironment headless = QProcessEnvironment::systemEnvironment();
    headless.remove(QStringLiteral("DISPLAY"));
    const Wine wine(headless, QStringLiteral(KELMAR_WINE_PREFIX));
    wine.run({ QStringLiteral(KELMAR_WINDOWS_TEST_PROGRAM), QStringLiteral("--version-of"),
        QStringLiteral("Z:") + QString(kPackage + QStringLiteral("/kelmar.exe")).replace(u'/', u'\\'),
        QStringLiteral("Z:") + QString(report).replace(u'/', u'\\') });
    QFile file(report);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "no version resource could be read";
    const QString fields = QString::fromLatin1(file.readAll());
    const QString version = QStringLiteral(KELMAR_VERSION);
    for (const QString &expected : {
             QStringLiteral("Fixed=%1.0").arg(version),
             QStringLiteral("FileVersion=%1").arg(version),
             QStringLiteral("ProductVersion=%1").arg(version),
             QStringLiteral("ProductName=Quenlow"),
             QStringLiteral("FileDescription=Quenlow"),
             QStringLiteral("CompanyName=Quenlow"),
             QStringLiteral("OriginalFilename=kelmar.exe"),
         }) {
        EXPECT_TRUE(fields.split(QLatin1Char('\n')).contains(expected)) << expected.toStdString() << "\n"
                                                                        << fields.toStdString();
    }
}
} // namespace
