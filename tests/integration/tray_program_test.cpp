#include "program_runner.h"
#include "tray_desktop.h"

#include <QDir>
#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cstdlib>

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
} // namespace
