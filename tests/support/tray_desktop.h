#pragma once

#include "required_programs.h"

#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QRegularExpression>
#include <QSize>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <optional>

// A private X server with a notification area (trayer) on it, and xdotool to press things as
// a user would.
class TrayDesktop
{
public:
    // A screen of `size` pixels; the default fits the whole 500 × 920 window.
    explicit TrayDesktop(QSize size = QSize(1280, 1024))
    {
        m_missing = missingPrograms({ "Xvfb", "trayer", "xdotool", "xwininfo", "import" });
        if (!m_missing.isEmpty()) {
            return;
        }
        m_server.start(QStringLiteral("Xvfb"),
            { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height()), QStringLiteral("-nolisten"),
                QStringLiteral("tcp") });
        if (!m_server.waitForReadyRead(10000)) {
            m_missing = QStringLiteral("a running Xvfb: it did not report its display");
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

    // Empty when the desktop is up; otherwise what it lacks (a missing program with its package).
    [[nodiscard]] const QString &missing() const { return m_missing; }

    [[nodiscard]] QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        return env;
    }

    // Blocks for up to 10 seconds and ignores the exit code, so a tool that cannot start looks the
    // same as one that printed nothing.
    QString run(const QString &program, const QStringList &arguments) const
    {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(program, arguments);
        process.waitForFinished(10000);
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    // The centre of the program's icon in the notification area, once it is embedded there.
    // `window` matches the icon window's name and class as xwininfo prints them.
    [[nodiscard]] std::optional<QPoint> trayIcon(
        const QString &window = QStringLiteral(R"("kelmar": \("kelmar" "kelmar"\))")) const
    {
        const QString tree = run(QStringLiteral("xwininfo"), { QStringLiteral("-root"), QStringLiteral("-tree") });
        // Takes the size, skips the position relative to the parent and takes the absolute one.
        // "24x24+0+0  +1200+4" gives width 24, x 1200 and y 4, so the centre returned is (1212,
        // 16).
        const QRegularExpression line(window + QStringLiteral(R"(\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(\d+)\+(\d+))"));
        auto matches = line.globalMatch(tree);
        while (matches.hasNext()) {
            const auto match = matches.next();
            const int width = match.captured(1).toInt();
            const int height = match.captured(2).toInt();
            const int x = match.captured(3).toInt();
            const int y = match.captured(4).toInt();
            // Icons sit in the notification area at the top; Wine also keeps 1x1 helper windows.
            if (width >= 8 && height >= 8 && width < 64 && height < 64 && y < 32) {
                return QPoint(x + width / 2, y + height / 2);
            }
        }
        return std::nullopt;
    }

    // The search prints an id for each visible window titled exactly Quenlow, so no output means
    // hidden or not yet created.
    [[nodiscard]] bool windowShown() const
    {
        return !run(QStringLiteral("xdotool"),
            { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                QStringLiteral("^Quenlow$") })
                    .trimmed()
                    .isEmpty();
    }

    // The main window's place on the screen.
    [[nodiscard]] QRect windowGeometry() const
    {
        const QString info = run(QStringLiteral("xwininfo"), { QStringLiteral("-name"), QStringLiteral("Quenlow") });
        const auto field = [&info](const char *name) {
            const QRegularExpression value(QString::fromLatin1(name) + QStringLiteral(R"(:\s+(-?\d+))"));
            return value.match(info).captured(1).toInt();
        };
        return QRect(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"));
    }
    [[nodiscard]] QPoint windowOrigin() const { return windowGeometry().topLeft(); }

    // Takes screen coordinates, so add windowOrigin() to a point inside the window. Button 1 is
    // left, 3 is right.
    void click(QPoint at, int button) const
    {
        run(QStringLiteral("xdotool"),
            { QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                QString::number(button) });
    }

    // The whole screen as a PNG file; false when it could not be taken.
    bool screenshot(const QString &file) const
    {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(QStringLiteral("import"), { QStringLiteral("-window"), QStringLiteral("root"), file });
        return process.waitForFinished(20000) && process.exitCode() == 0;
    }

    void type(const QString &text) const
    {
        run(QStringLiteral("xdotool"),
            { QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text });
    }

    // Takes key names as xdotool spells them, such as "Up" or "Return", and presses them in list
    // order.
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
