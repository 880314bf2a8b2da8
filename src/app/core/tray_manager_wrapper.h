#pragma once

#include <QObject>

// The notification-area icon and its menu.
// Not built yet: the tray work fills it; until then there is no tray and no exit entry.
class TrayManagerWrapper : public QObject
{
    Q_OBJECT
public:
    static TrayManagerWrapper &getInstance();

    // False: no tray on this build.
    bool initialize();
    void dispose();

Q_SIGNALS:
    // Raised when the user chooses the tray menu's exit entry.
    void exitRequested();
};
