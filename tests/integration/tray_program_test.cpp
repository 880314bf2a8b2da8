#include "program_runner.h"
#include "tray_desktop.h"
#include "wait_until.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include <signal.h>

using namespace std::chrono_literals;

namespace
{
TEST(TrayInTheNotificationArea, ClicksShowTheWindowAndExitEndsTheProgramThroughShutdown)
{
    TrayDesktop desktop;
    ASSERT_TRUE(desktop.missing().isEmpty()) << desktop.missing().toStdString();
    ProgramRunner program(QStringLiteral(KELMAR_APP_DIR));
    QProcessEnvironment env = desktop.environment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    program.start(env);
    ASSERT_TRUE(program.waitFor([&] { return program.appLog().contains(QStringLiteral("托盘管理器初始化成功")); }))
        << program.output().toStdString();

    std::optional<QPoint> icon;
    ASSERT_TRUE(program.waitFor([&] { return (icon = desktop.trayIcon()).has_value(); }));
    ASSERT_TRUE(program.waitFor([&] { return desktop.windowShown(); }));

    // The notification area draws the program's own icon: the blue square and, around its
    // centre, the white shield with the blue lock. The picture is kept for a person to judge.
    QDir().mkpath(QStringLiteral(KELMAR_SCREENSHOT_DIR));
    const QString shot = QStringLiteral(KELMAR_SCREENSHOT_DIR "/tray-in-notification-area.png");
    ASSERT_TRUE(desktop.screenshot(shot));
    const QImage screen(shot);
    ASSERT_FALSE(screen.isNull());
    int blue = 0;
    int white = 0;
    for (int y = icon->y() - 6; y < icon->y() + 6; ++y) {
        for (int x = icon->x() - 6; x < icon->x() + 6; ++x) {
            const QRgb pixel = screen.pixel(x, y);
            if (std::abs(qRed(pixel) - 0x21) + std::abs(qGreen(pixel) - 0x96) + std::abs(qBlue(pixel) - 0xF3) < 24) {
                ++blue;
            } else if (qRed(pixel) > 240 && qGreen(pixel) > 240 && qBlue(pixel) > 240) {
                ++white;
            }
        }
    }
    EXPECT_GE(blue, 12) << "the icon's blue, around " << icon->x() << "," << icon->y() << " in " << shot.toStdString();
    EXPECT_GE(white, 12) << "the shield's white, around " << icon->x() << "," << icon->y() << " in "
                         << shot.toStdString();

    // The frame's close button (top right of the welcome screen's 60-high title strip) hides
    // the window; a left click on the icon brings it back.
    program.waitFor([] { return false; }, std::chrono::milliseconds(1000)); // the first screen settles
    desktop.click(desktop.windowOrigin() + QPoint(500 - 18, 30), 1);
    ASSERT_TRUE(program.waitFor([&] { return !desktop.windowShown(); }));
    desktop.click(*icon, 1);
    ASSERT_TRUE(program.waitFor([&] { return desktop.windowShown(); })) << program.appLog().toStdString();
    EXPECT_TRUE(program.appLog().contains(QStringLiteral("托盘图标被点击")));

    // A right click opens the menu; its last entry, "退出", ends the program with exit code 0.
    desktop.click(*icon, 3);
    ASSERT_TRUE(program.waitFor([&] { return program.appLog().contains(QStringLiteral("托盘图标被右键点击")); }));
    program.waitFor([] { return false; }, std::chrono::milliseconds(500)); // the menu opens
    desktop.keys({ QStringLiteral("Up"), QStringLiteral("Return") });
    ASSERT_TRUE(program.process().waitForFinished(20000)) << program.output().toStdString();
    EXPECT_EQ(program.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.process().exitCode(), 0);
    const QString log = program.appLog();
    EXPECT_TRUE(log.contains(QStringLiteral("托盘菜单项被点击: exit")));
    EXPECT_TRUE(log.contains(QStringLiteral("从托盘菜单退出应用")));
    EXPECT_TRUE(log.contains(QStringLiteral("应用程序清理完成，准备退出")));
}

// The PID in the data directory's lock file: the program that holds it.
qint64 lockHolder(const ProgramRunner &program)
{
    QFile lock(program.path(QStringLiteral("data/kelmar.lock")));
    return lock.open(QIODevice::ReadOnly) ? QString::fromLatin1(lock.readLine()).trimmed().toLongLong() : 0;
}

// A graphics stack that cannot draw the window (no driver, a broken one) would end in Qt's
// message and an abort. The program ends through its shutdown sequence instead and starts again
// with the software renderer. Asking Qt for Direct3D on Linux fails the same way.
TEST(GraphicsStackFailure, TheProgramStartsAgainWithTheSoftwareRendererAndShowsItsWindow)
{
    TrayDesktop desktop;
    ASSERT_TRUE(desktop.missing().isEmpty()) << desktop.missing().toStdString();
    ProgramRunner program(QStringLiteral(KELMAR_APP_DIR));
    QProcessEnvironment env = desktop.environment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QSG_RHI_BACKEND"), QStringLiteral("d3d11"));
    // Into a file, as a terminal would take it: the program it starts inherits the output and
    // goes on writing there after the test's pipe of the first one has closed.
    const QString console = program.path(QStringLiteral("console.txt"));
    program.process().setStandardOutputFile(console);
    program.start(env);
    const qint64 first = program.process().processId();
    const auto consoleText = [&console] {
        QFile file(console);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    ASSERT_TRUE(program.process().waitForFinished(30000)) << consoleText().toStdString();
    EXPECT_EQ(program.process().exitStatus(), QProcess::NormalExit) << "no abort";
    EXPECT_EQ(program.process().exitCode(), 0);
    EXPECT_TRUE(consoleText().contains(QStringLiteral("图形渲染初始化失败"))) << consoleText().toStdString();

    // The program it started runs on, detached from the test: found through the lock it holds.
    qint64 successor = 0;
    const auto stopSuccessor = qScopeGuard([&] {
        if (successor > 0) {
            ::kill(static_cast<pid_t>(successor), SIGKILL);
        }
    });
    ASSERT_TRUE(waitUntil(
        [&] {
            successor = lockHolder(program);
            return successor > 0 && successor != first
                && program.appLog().contains(QStringLiteral("上次启动时图形渲染初始化失败，本次使用软件渲染"));
        },
        30s))
        << program.appLog().toStdString();
    EXPECT_TRUE(waitUntil([&] { return desktop.windowShown(); }, 30s)) << "its window is drawn";
    EXPECT_TRUE(QFileInfo(QStringLiteral("/proc/%1/cmdline").arg(successor)).exists());

    ::kill(static_cast<pid_t>(successor), SIGTERM);
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(QStringLiteral("/proc/%1").arg(successor)); }, 30s));
    successor = 0;
    EXPECT_TRUE(program.appLog().contains(QStringLiteral("应用程序清理完成，准备退出")));
}
} // namespace
