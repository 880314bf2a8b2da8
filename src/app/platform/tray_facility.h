#pragma once

#include <QString>

#include <algorithm>
#include <vector>

// One entry of the tray's context menu. `id` is handed out when the menu is built; the
// facility reports a chosen entry by it.
struct TrayMenuItem {
    QString key;
    QString label;
    bool separator = false;
    bool enabled = true;
    int id = 0;
    // A choice among others (the proxy modes): shown with a check mark when `checked`.
    bool checkable = false;
    bool checked = false;
};

// What the tray facility reports. Button releases are not reported: nothing reacts to them.
class TrayFacilityListener
{
public:
    virtual ~TrayFacilityListener() = default;
    virtual void onTrayIconMouseDown() = 0;
    virtual void onTrayIconRightMouseDown() = 0;
    virtual void onTrayMenuItemClick(int id) = 0;
};

// The listeners a facility tells, each once, in the order they came. They are told from a copy:
// a listener may remove itself while it is told.
class TrayListeners
{
public:
    void add(TrayFacilityListener *listener)
    {
        if (std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end()) {
            m_listeners.push_back(listener);
        }
    }
    void remove(TrayFacilityListener *listener) { std::erase(m_listeners, listener); }
    template <typename Call> void tell(const Call &call) const
    {
        const auto listeners = m_listeners;
        for (TrayFacilityListener *listener : listeners) {
            call(*listener);
        }
    }

private:
    std::vector<TrayFacilityListener *> m_listeners;
};

// The notification-area icon as the platform offers it. Setters throw std::runtime_error
// when there is no notification area to put an icon in.
class TrayFacility
{
public:
    virtual ~TrayFacility() = default;
    virtual void setIcon(const QString &iconPath) = 0;
    virtual void setToolTip(const QString &text) = 0;
    virtual void setContextMenu(const std::vector<TrayMenuItem> &items) = 0;
    virtual void popUpContextMenu() = 0;
    virtual void addListener(TrayFacilityListener *listener) = 0;
    virtual void removeListener(TrayFacilityListener *listener) = 0;
    // Takes the icon out of the notification area now. Windows keeps the icon of a program
    // that ended without this until the pointer passes over it.
    virtual void hide() = 0;
};
