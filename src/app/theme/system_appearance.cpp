#include "system_appearance.h"

#include <QEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>

SystemAppearance::SystemAppearance(QObject *parent)
    : QObject(parent)
{
    if (qApp) {
        qApp->installEventFilter(this);
    }
    update();
}

QString SystemAppearance::fixedFontFamily() { return QFontDatabase::systemFont(QFontDatabase::FixedFont).family(); }

bool SystemAppearance::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) {
        update();
    }
    return QObject::eventFilter(watched, event);
}

void SystemAppearance::update()
{
    // Dark themes paint windows dark and text light.
    const QPalette palette = QGuiApplication::palette();
    const bool dark = palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
    // A palette change that leaves the flag as it was sends no signal.
    if (dark != m_dark) {
        m_dark = dark;
        Q_EMIT darkChanged();
    }
}
