#include "program_runner.h"

#include <QPoint>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace
{
// A private X server with a notification area (trayer) on it, and xdotool to press things as
// a user would.
class TrayDesktop
{
public:
    TrayDesktop()
    {
        for (const char *tool : { "Xvfb", "trayer", "xdotool", "xwininfo" }) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
                m_missing = QString::fromLatin1(tool);
                return;
            }
        }
        m_server.start(QStringLiteral("Xvfb"),
            { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp") });
        if (!m_server.waitForReadyRead(10000)) {
            m_missing = QStringLiteral("a running Xvfb");
            return;
        }
        m_display = QStringLiteral(":") + QString::fromLatin1(m_server.readAll().trimmed());
        m_tray.setProcessEnvironment(environment());
        m_tray.start(QStringLiteral("trayer"),
            { QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"), QStringLiteral("right"),
                QStringLiteral("--widthtype"), QStringLiteral("pixel"), QStringLiteral("--width"),
                QStringLiteral("200"), QStringLiteral("--heighttype"), QStringLiteral("pixel"),
                QStringLiteral("--height"), QStringLiteral("32") });
        m_tray.waitForStarted();
    }
    ~TrayDesktop()
    {
        for (QProcess *process : { &m_tray, &m_server }) {
            process->terminate();
            process->waitForFinished(3000);
        }
    }

    [[nodiscard]] const QString &missing() const { return m_missing; }

    [[nodiscard]] QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        return env;
    }

    QString run(const QString &program, const QStringList &arguments) const
    {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(program, arguments);
        process.waitForFinished(10000);
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    // The centre of the program's icon in the notification area, once it is embedded there.
    [[nodiscard]] std::optional<QPoint> trayIcon() const
    {
        const QString tree = run(QStringLiteral("xwininfo"), { QStringLiteral("-root"), QStringLiteral("-tree") });
        static const QRegularExpression line(
            QStringLiteral(R"("kelmar": \("kelmar" "kelmar"\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(\d+)\+(\d+))"));
        auto matches = line.globalMatch(tree);
        while (matches.hasNext()) {
            const auto match = matches.next();
            const int width = match.captured(1).toInt();
            const int height = match.captured(2).toInt();
            const int x = match.captured(3).toInt();
            const int y = match.captured(4).toInt();
            if (width < 64 && height < 64 && y < 32) {
                return QPoint(x + width / 2, y + height / 2);
            }
        }
        return std::nullopt;
    }

    [[nodiscard]] bool windowShown() const
    {
        return !run(QStringLiteral("xdotool"),
            { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                QStringLiteral("^Quenlow$") })
                    .trimmed()
                    .isEmpty();
    }

    // The main window's top-left corner on the screen.
    [[nodiscard]] QPoint windowOrigin() const
    {
        const QString info = run(QStringLiteral("xwininfo"), { QStringLiteral("-name"), QStringLiteral("Quenlow") });
        static const QRegularExpression x(QStringLiteral(R"(Absolute upper-left X:\s+(-?\d+))"));
        static const QRegularExpression y(QStringLiteral(R"(Absolute upper-left Y:\s+(-?\d+))"));
        return QPoint(x.match(info).captured(1).toInt(), y.match(info).captured(1).toInt());
    }

    void click(QPoint at, int button) const
    {
        run(QStringLiteral("xdotool"),
            { QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                QString::number(button) });
    }

    void keys(const QStringList &names) const
    {
        run(QStringLiteral("xdotool"), QStringList { QStringLiteral("key") } + names);
    }

private:
    QProcess m_server;
    QProcess m_tray;
    QString m_display;
    QString m_missing;
};

TEST(TrayInTheNotificationArea, ClicksShowTheWindowAndExitEndsTheProgramThroughShutdown)
{
    TrayDesktop desktop;
    if (!desktop.missing().isEmpty()) {
        GTEST_SKIP() << "needs " << desktop.missing().toStdString() << " (scripts/setup installs it)";
    }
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
