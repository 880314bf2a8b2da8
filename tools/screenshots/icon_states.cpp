// The program's icon where a user meets it: in the notification area at 16 and 24 px, on a
// light and a dark taskbar, and on the window, whose frameless frame has no system title bar
// to show it, so the picture draws the one a window switcher or a framed title would show.
#include "app/core/app_logger.h"
#include "app/core/tray_manager_wrapper.h"
#include "app/shell/main_window.h"
#include "app/shell/shell_ui.h"
#include "manual_clock.h"
#include "screenshot_support.h"

#include <QFont>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QQuickWindow>

#include <tuple>

using namespace screenshots;

namespace
{
const QColor kLightBar(0xF3, 0xF3, 0xF3);
const QColor kDarkBar(0x20, 0x20, 0x20);
constexpr int kMagnified = 8;

// A light and a dark taskbar strip with the tray icon at `size` beside a clock, at true size
// on top and magnified below so that each pixel can be judged.
QImage trayPicture(const QIcon &icon, int size)
{
    const int barHeight = size + 16;
    const QSize strip(96, barHeight);
    QImage bars(strip.width() * 2, barHeight, QImage::Format_ARGB32);
    QPainter painter(&bars);
    for (const auto &[x, colour, text] :
        { std::tuple(0, kLightBar, Qt::black), std::tuple(strip.width(), kDarkBar, Qt::white) }) {
        painter.fillRect(QRect(QPoint(x, 0), strip), colour);
        painter.drawPixmap(x + 8, (barHeight - size) / 2, icon.pixmap(QSize(size, size)));
        painter.setPen(text);
        painter.drawText(
            QRect(x + size + 16, 0, strip.width() - size - 20, barHeight), Qt::AlignVCenter, QStringLiteral("12:00"));
    }
    painter.end();

    QImage picture(bars.width() * kMagnified, barHeight + 8 + barHeight * kMagnified, QImage::Format_ARGB32);
    picture.fill(Qt::white);
    QPainter compose(&picture);
    compose.drawImage(0, 0, bars);
    compose.drawImage(QRect(0, barHeight + 8, bars.width() * kMagnified, barHeight * kMagnified), bars);
    return picture;
}

// What the window shows of its icon: a title bar with the 16 px icon beside the window's
// title, and taskbar buttons at the sizes a taskbar and a window switcher take.
QImage windowPicture(const QQuickWindow &window)
{
    const QIcon icon = window.icon();
    QImage picture(mainwindow::kWidth, 32 + 64, QImage::Format_ARGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.fillRect(QRect(0, 0, picture.width(), 32), kLightBar);
    painter.drawPixmap(8, 8, icon.pixmap(QSize(16, 16)));
    QFont title = painter.font();
    title.setPixelSize(12);
    painter.setFont(title);
    painter.setPen(Qt::black);
    painter.drawText(QRect(32, 0, 300, 32), Qt::AlignVCenter, window.title());

    painter.fillRect(QRect(0, 32, picture.width(), 64), kDarkBar);
    int x = 8;
    for (const int size : { 24, 32, 48 }) {
        painter.drawPixmap(x, 32 + (64 - size) / 2, icon.pixmap(QSize(size, size)));
        x += size + 16;
    }
    painter.setPen(Qt::white);
    painter.drawText(QRect(x, 32, 300, 64), Qt::AlignVCenter, window.title());
    return picture;
}
} // namespace

bool iconStates(const QDir &out)
{
    bool ok = true;
    const QIcon tray(QDir(QStringLiteral(KELMAR_BUNDLE_DIR)).filePath(TrayManagerWrapper::kIconAsset));
    for (const int size : { 16, 24 }) {
        ok = trayPicture(tray, size).save(out.filePath(QStringLiteral("tray-icon-%1.png").arg(size))) && ok;
    }

    ManualClock clock;
    AppLogger logger { clock };
    ShellUi ui { logger, clock };
    QQuickWindow *window = ui.load(QStringLiteral(KELMAR_BUNDLE_DIR));
    if (!window) {
        return false;
    }
    // Titled the way the program titles it.
    mainwindow::prepareAndShow(*window);
    settle();
    ok = !window->icon().isNull() && windowPicture(*window).save(out.filePath(QStringLiteral("window-icon.png"))) && ok;
    window->hide();
    return ok;
}
