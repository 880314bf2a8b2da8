/*
 * Stands in for the tray: the setters keep the last value and append their name to calls, while
 * leftClick, rightClick and choose play the user by calling the registered listener directly. A
 * test then reads the public fields.
 */
#pragma once

#include "app/platform/tray_facility.h"

#include <QStringList>

#include <stdexcept>

// A notification area that records what is set and lets a test click: left, right, or a
// menu entry by its label. `available` false behaves like a desktop without a tray.
class FakeTrayFacility final : public TrayFacility
{
public:
    void setIcon(const QString &iconPath) override
    {
        check();
        calls << QStringLiteral("setIcon");
        icon = iconPath;
    }
    void setToolTip(const QString &text) override
    {
        check();
        calls << QStringLiteral("setToolTip");
        toolTip = text;
    }
    void setContextMenu(const std::vector<TrayMenuItem> &items) override
    {
        check();
        calls << QStringLiteral("setContextMenu");
        menu = items;
    }
    // Counted apart from calls, and works even when available is false.
    void popUpContextMenu() override { ++menuPopups; }
    void addListener(TrayFacilityListener *listener) override
    {
        calls << QStringLiteral("addListener");
        // One listener at a time, not owned: a second registration replaces the first.
        this->listener = listener;
    }
    // The argument is ignored; the current listener is dropped and later clicks do nothing.
    void removeListener(TrayFacilityListener *) override
    {
        calls << QStringLiteral("removeListener");
        listener = nullptr;
    }
    void hide() override { calls << QStringLiteral("hide"); }

    void leftClick() const
    {
        if (listener) {
            listener->onTrayIconMouseDown();
        }
    }
    void rightClick() const
    {
        if (listener) {
            listener->onTrayIconRightMouseDown();
        }
    }
    void choose(const QString &label) const
    {
        // Entries that share the label all fire, in menu order; an unknown label does nothing.
        for (const auto &item : menu) {
            if (item.label == label && listener) {
                listener->onTrayMenuItemClick(item.id);
            }
        }
    }

    bool available = true;
    QStringList calls;
    QString icon;
    QString toolTip;
    std::vector<TrayMenuItem> menu;
    int menuPopups = 0;
    TrayFacilityListener *listener = nullptr;

private:
    // Runs first in the setters, so a refused call changes no value and leaves no entry in calls.
    void check() const
    {
        if (!available) {
            throw std::runtime_error("no notification area");
        }
    }
};
