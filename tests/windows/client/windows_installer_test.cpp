// The installer scripts/build-windows makes, run as a user (or a script) would in a Wine prefix
// made afresh for each run: the silent install for this user alone, the installed program signed
// in at the account sandbox, an upgrade over the running program, the silent removal after a
// crash, and a removal run again once nothing is installed.

#include "tray_desktop.h"
#include "wine_program.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>

namespace
{
using namespace std::chrono_literals;

const QString kInstaller = QStringLiteral(KELMAR_WINDOWS_INSTALLER);
const QString kUninstallKey = QStringLiteral(R"(HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\kelmar)");

void pause(std::chrono::milliseconds time) { QThread::msleep(static_cast<unsigned long>(time.count())); }

// A prefix of the test's own, made afresh, so that nothing of an earlier run is installed in it;
// reporting Windows 10, as the program's other prefixes do.
bool makeFreshPrefix(const Wine &wine)
{
    wine.killSession();
    QDir(wine.prefix()).removeRecursively();
    QProcessEnvironment env = wine.environment();
    env.remove(QStringLiteral("DISPLAY")); // no windows while the prefix is made
    for (const QStringList &step : { QStringList { QStringLiteral("wineboot"), QStringLiteral("-i") },
             QStringList { QStringLiteral(KELMAR_WINE), QStringLiteral("winecfg"), QStringLiteral("-v"),
                 QStringLiteral("win10") } }) {
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(step.front(), step.mid(1));
        if (!process.waitForFinished(300000) || process.exitCode() != 0) {
            return false;
        }
    }
    return wine.waitForSession();
}

// A variable of the Windows environment, as the prefix's programs see it.
QString windowsVariable(const Wine &wine, const QString &name)
{
    return wine
        .run({ QStringLiteral("cmd"), QStringLiteral("/c"), QStringLiteral("echo"),
            QLatin1Char('%') + name + QLatin1Char('%') })
        .trimmed();
}

// Where Linux sees a Windows path of the prefix.
QString linuxPath(const Wine &wine, const QString &windowsPath)
{
    return wine.run({ QStringLiteral("winepath"), QStringLiteral("-u"), windowsPath }).trimmed();
}

qint64 kilobytesIn(const QString &directory)
{
    qint64 bytes = 0;
    QDirIterator it(directory, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        bytes += QFileInfo(it.next()).size();
    }
    return bytes / 1024;
}

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The version resource of a Windows program as Windows reads it, one "Name=value" per line.
QStringList versionResourceOf(const Wine &wine, const QString &program)
{
    QTemporaryDir dir;
    const QString report = dir.filePath(QStringLiteral("version.txt"));
    wine.run({ QStringLiteral(KELMAR_WINDOWS_TEST_PROGRAM), QStringLiteral("--version-of"),
        QStringLiteral("Z:") + QString(program).replace(u'/', u'\\'),
        QStringLiteral("Z:") + QString(report).replace(u'/', u'\\') });
    return QString::fromLatin1(contentsOf(report)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The program's own files and folders in the installation folder; data\ holds the user's part.
const QStringList kProgramEntries { QStringLiteral("kelmar.exe"), QStringLiteral("hostassist_plugin.dll"),
    QStringLiteral("Qt6Core.dll"), QStringLiteral("qt.conf"), QStringLiteral("plugins"), QStringLiteral("qml"),
    QStringLiteral("data/bundle"), QStringLiteral("uninstall.exe") };

TEST(WindowsInstaller, InstallsForTheUserUpgradesOverTheRunningProgramAndUninstallsKeepingTheUsersData)
{
    if (!QFile::exists(kInstaller)) {
        GTEST_SKIP() << "no Windows installer (scripts/build-windows makes it)";
    }
    const QString tools = missingPrograms({ "wineboot", "wineserver", "kill" });
    ASSERT_TRUE(tools.isEmpty()) << tools.toStdString();
    TrayDesktop desktop;
    ASSERT_TRUE(desktop.missing().isEmpty()) << desktop.missing().toStdString();
    AccountSandbox sandbox { AccountSandbox::Options { true, {} } };
    ASSERT_TRUE(sandbox.startError().isEmpty()) << sandbox.startError().toStdString();
    Wine wine { desktop.environment(), QStringLiteral(KELMAR_INSTALLER_WINE_PREFIX) };
    ASSERT_TRUE(makeFreshPrefix(wine));
    const QString localAppData = windowsVariable(wine, QStringLiteral("LOCALAPPDATA"));
    const QString appData = windowsVariable(wine, QStringLiteral("APPDATA"));
    // Read while the session is settled: asked right after the session is killed further down,
    // Wine answered with nothing once.
    const QString tempFolder = windowsVariable(wine, QStringLiteral("TEMP"));
    const QString keptUninstaller = tempFolder + QStringLiteral(R"(\kelmar-uninstall.exe)");
    const QString keptCopy = linuxPath(wine, keptUninstaller);
    ASSERT_TRUE(localAppData.startsWith(QStringLiteral("C:\\"))) << localAppData.toStdString();
    ASSERT_TRUE(tempFolder.startsWith(QStringLiteral("C:\\"))) << tempFolder.toStdString();

    // Asks for no elevation: a user who is no administrator installs it without a prompt. Its
    // properties name it and its version.
    EXPECT_TRUE(contentsOf(kInstaller).contains(R"(requestedExecutionLevel level="asInvoker")"));
    const QStringList properties = versionResourceOf(wine, kInstaller);
    for (const QString &expected : { QStringLiteral("Fixed=" KELMAR_VERSION ".0"),
             QStringLiteral("ProductVersion=" KELMAR_VERSION), QStringLiteral("ProductName=Quenlow") }) {
        EXPECT_TRUE(properties.contains(expected)) << expected.toStdString() << "\n"
                                                   << properties.join(QLatin1Char('\n')).toStdString();
    }

    // The silent install goes into the user's own programs folder.
    ASSERT_EQ(wine.execute({ kInstaller, QStringLiteral("/S") }), 0);
    const QString location = wine.registryValue(kUninstallKey, QStringLiteral("InstallLocation"));
    EXPECT_EQ(location.toLower(), (localAppData + QStringLiteral(R"(\Programs\kelmar)")).toLower());
    const QString installed = linuxPath(wine, location);
    for (const QString &entry : kProgramEntries) {
        EXPECT_TRUE(QFileInfo::exists(QDir(installed).filePath(entry))) << entry.toStdString();
    }
    const QString exe = location + QStringLiteral(R"(\kelmar.exe)");
    const QString uninstaller = location + QStringLiteral(R"(\uninstall.exe)");
    EXPECT_EQ(wine.registryValue(kUninstallKey, QStringLiteral("DisplayName")), QStringLiteral("Quenlow"));
    EXPECT_EQ(wine.registryValue(kUninstallKey, QStringLiteral("DisplayVersion")), QStringLiteral(KELMAR_VERSION));
    EXPECT_EQ(wine.registryValue(kUninstallKey, QStringLiteral("Publisher")), QStringLiteral("Quenlow"));
    EXPECT_EQ(wine.registryValue(kUninstallKey, QStringLiteral("DisplayIcon")), exe);
    EXPECT_EQ(wine.registryValue(kUninstallKey, QStringLiteral("UninstallString")),
        QLatin1Char('"') + uninstaller + QLatin1Char('"'));
    const QString quietUninstall = wine.registryValue(kUninstallKey, QStringLiteral("QuietUninstallString"));
    EXPECT_EQ(quietUninstall, QLatin1Char('"') + uninstaller + QStringLiteral("\" /S"));
    // The program as it lies in the package, in KB: the uninstaller is all the installer adds.
    bool isNumber = false;
    const qint64 estimated
        = wine.registryValue(kUninstallKey, QStringLiteral("EstimatedSize")).toLongLong(&isNumber, 16);
    EXPECT_TRUE(isNumber);
    EXPECT_NEAR(double(estimated), double(kilobytesIn(kPackage)), kilobytesIn(kPackage) * 0.03);
    // The Start-menu entry starts the installed program.
    const QString shortcut
        = linuxPath(wine, appData + QStringLiteral(R"(\Microsoft\Windows\Start Menu\Programs\Quenlow.lnk)"));
    const QByteArray link = contentsOf(shortcut);
    EXPECT_TRUE(link.toLower().contains(exe.toLower().toLatin1())
        || link.contains(QByteArray(reinterpret_cast<const char *>(exe.utf16()), exe.size() * 2)))
        << shortcut.toStdString();

    // The installed program, signed in at the sandbox, its screens in Simplified Chinese whatever
    // Wine's locale: the positions pressed are that layout's.
    wine.storeLanguage(QStringLiteral("zh_CN"));
    PackagedProgram program(wine, sandbox, installed, exe);
    program.start();
    ASSERT_TRUE(::waitUntil([&] { return desktop.windowShown(); }, 120s)) << program.output().toStdString();
    ASSERT_TRUE(program.logs(QStringLiteral("用户未登录，跳转到登录页面"), 120s)) << program.appLog().toStdString();
    pause(2s);
    const auto click = [&](QPoint at) { desktop.click(desktop.windowOrigin() + at, 1); };
    click(Layout::loginEmail);
    desktop.type(AccountSandbox::kDemoEmail);
    click(Layout::loginPassword);
    desktop.type(AccountSandbox::kDemoPassword);
    click(Layout::rememberMe);
    click(Layout::loginButton);
    ASSERT_TRUE(program.logs(QStringLiteral("登录成功: "))) << program.appLog().toStdString();
    ASSERT_TRUE(program.logs(QStringLiteral("ClashService启动成功"))) << program.appLog().toStdString();
    const QString pidFolders = linuxPath(wine, localAppData + QStringLiteral(R"(\kelmar)"));
    EXPECT_FALSE(QDir(pidFolders).isEmpty(QDir::Dirs | QDir::NoDotAndDotDot)) << pidFolders.toStdString();

    // The upgrade, with the program running: it is asked to quit, and its files and bundle are
    // replaced; a file the version before had in its bundle goes with it.
    QFile retired(program.path(QStringLiteral("data/bundle/assets/config/retired.json")));
    ASSERT_TRUE(retired.open(QIODevice::WriteOnly));
    retired.close();
    ASSERT_EQ(wine.execute({ kInstaller, QStringLiteral("/S") }), 0) << program.appLog().toStdString();
    ASSERT_TRUE(program.process().waitForFinished(30000)) << "the running program was stopped";
    EXPECT_EQ(program.process().exitCode(), 0);
    EXPECT_TRUE(program.appLog().contains(QStringLiteral("收到安装程序的退出请求"))) << program.appLog().toStdString();
    EXPECT_TRUE(program.appLog().contains(QStringLiteral("应用程序清理完成，准备退出")));
    EXPECT_TRUE(::waitUntil([] { return corePids().isEmpty(); }, 30s));
    EXPECT_FALSE(retired.exists());
    const QString servers = QStringLiteral("data/bundle/assets/config/api_servers.json");
    EXPECT_EQ(contentsOf(program.path(servers)), contentsOf(QDir(kPackage).filePath(servers))) << "the new bundle";
    EXPECT_TRUE(contentsOf(program.path(QStringLiteral("data/configs/app_config.json")))
                    .contains(QByteArray::number(program.mixedPort())))
        << "the user's settings stay";
    // And it starts signed in.
    program.pointAtSandbox();
    program.removeAppLog();
    program.start();
    ASSERT_TRUE(program.logs(QStringLiteral("用户已登录，跳转到主页"), 120s)) << program.appLog().toStdString();
    EXPECT_TRUE(::waitUntil([&] { return desktop.windowShown(); }, 60s));
    pause(3s);
    QDir().mkpath(QStringLiteral(KELMAR_SCREENSHOT_DIR));
    desktop.screenshot(QStringLiteral(KELMAR_SCREENSHOT_DIR "/windows-installed-after-upgrade.png"));

    // It dies with the system proxy on (as a crash or a forced end leaves it: pointing at its
    // port, which its record names) and starting with Windows.
    // The start-with-the-system entry as the program's switch writes it.
    wine.setRegistryValue(
        kRunKey, QStringLiteral("kelmar"), QStringLiteral("REG_SZ"), QStringLiteral("\"%1\" --minimized").arg(exe));
    wine.killSession();
    ASSERT_TRUE(program.process().waitForFinished(30000));
    const QString ownProxy = QStringLiteral("127.0.0.1:%1").arg(program.mixedPort());
    wine.setProxyServer(ownProxy);
    wine.setProxyEnabled(true);
    QFile record(program.path(QStringLiteral("data/system_proxy_record.json")));
    ASSERT_TRUE(record.open(QIODevice::WriteOnly));
    record.write(QStringLiteral(R"({"host":"127.0.0.1","ports":[%1]})").arg(program.mixedPort()).toUtf8());
    record.close();
    ASSERT_TRUE(QFile::copy(QDir(installed).filePath(QStringLiteral("uninstall.exe")), keptCopy))
        << keptCopy.toStdString();

    // The silent removal, as a script runs it: the uninstall entry's own command.
    ASSERT_EQ(wine.execute(QProcess::splitCommand(quietUninstall)), 0);
    ASSERT_TRUE(wine.waitForSession()) << "the uninstaller runs on from a copy of itself";
    for (const QString &entry : kProgramEntries) {
        EXPECT_FALSE(QFileInfo::exists(QDir(installed).filePath(entry))) << entry.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(shortcut));
    EXPECT_TRUE(wine.registryValue(kUninstallKey, QStringLiteral("DisplayName")).isEmpty());
    EXPECT_TRUE(wine.startWithSystemValue().isEmpty());
    EXPECT_EQ(wine.internetSetting(QStringLiteral("ProxyEnable")), QStringLiteral("0x0"))
        << "the proxy the dead program left is switched off";
    EXPECT_FALSE(record.exists());
    EXPECT_FALSE(QFileInfo::exists(pidFolders)) << "the PID folders went";
    // The user's data stays: the settings, the logs and the sign-in.
    EXPECT_TRUE(contentsOf(program.path(QStringLiteral("data/configs/app_config.json")))
                    .contains(QByteArray::number(program.mixedPort())));
    EXPECT_FALSE(QDir(program.path(QStringLiteral("data/logs"))).isEmpty());
    EXPECT_TRUE(QFile::exists(wine.preferenceFile()));

    // Run again with nothing installed (a kept copy of the uninstaller, over the same folder): it
    // finds nothing to do, ends cleanly and leaves the user's data alone.
    EXPECT_EQ(wine.execute({ keptUninstaller, QStringLiteral("/S"), QStringLiteral("_?=") + location }), 0);
    EXPECT_TRUE(QFileInfo::exists(program.path(QStringLiteral("data/configs/app_config.json"))));
    EXPECT_FALSE(QDir(program.path(QStringLiteral("data/logs"))).isEmpty());
    EXPECT_EQ(
        QDir(installed).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList { QStringLiteral("data") });
    wine.killSession();
    // Made afresh by every run: once the run has passed there is nothing in it to look at.
    if (!HasFailure()) {
        QDir(wine.prefix()).removeRecursively();
    }
}
} // namespace
