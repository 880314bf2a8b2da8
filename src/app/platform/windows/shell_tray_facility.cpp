#include "shell_tray_facility.h"

#include "app/base/single_instance.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

#include <optional>
#include <stdexcept>

namespace
{
constexpr UINT kCallbackMessage = WM_APP + 1;
constexpr UINT kIconId = 1;
const wchar_t kWindowClass[] = L"KelmarTrayIconWindow";

HICON iconFromFile(const QString &path)
{
    const QIcon icon(path);
    if (icon.isNull() || icon.availableSizes().isEmpty()) {
        return nullptr;
    }
    const QSize size(GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON));
    return icon.pixmap(size).toImage().toHICON();
}
} // namespace

// The hidden window the shell reports the icon's clicks to, and that owns the popup menu
// while it is open. It is a top-level window, never shown: a menu needs a window that can be
// brought to the foreground, and the shell's "TaskbarCreated" goes to top-level windows only.
class ShellTrayFacility::Native
{
public:
    explicit Native(ShellTrayFacility &owner)
        : m_owner(owner)
        , m_taskbarCreated(RegisterWindowMessageW(L"TaskbarCreated"))
    {
        const HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSEXW windowClass {};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &Native::windowProc;
        windowClass.hInstance = instance;
        windowClass.lpszClassName = kWindowClass;
        RegisterClassExW(&windowClass); // fails harmlessly when already registered
        m_window
            = CreateWindowExW(0, kWindowClass, L"kelmar tray", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance, this);
        if (!m_window) {
            throw std::runtime_error("系统托盘不可用");
        }
    }

    ~Native()
    {
        remove();
        if (m_menu) {
            DestroyMenu(m_menu);
        }
        if (m_icon) {
            DestroyIcon(m_icon);
        }
        DestroyWindow(m_window);
    }

    void setIcon(HICON icon)
    {
        if (m_icon) {
            DestroyIcon(m_icon);
        }
        m_icon = icon;
        apply();
    }

    void setToolTip(const QString &text)
    {
        m_toolTip = text;
        apply();
    }

    void setMenu(const std::vector<TrayMenuItem> &items)
    {
        HMENU menu = CreatePopupMenu();
        // The shell's command numbers are 16-bit: entries are numbered by their place, and
        // the facility's own ids looked up from it.
        std::vector<int> ids;
        for (const TrayMenuItem &item : items) {
            if (item.separator) {
                AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
                continue;
            }
            UINT flags = MF_STRING;
            if (!item.enabled) {
                flags |= MF_GRAYED;
            }
            if (item.checkable && item.checked) {
                flags |= MF_CHECKED;
            }
            ids.push_back(item.id);
            const auto command = static_cast<UINT>(ids.size());
            AppendMenuW(menu, flags, command, reinterpret_cast<LPCWSTR>(item.label.utf16()));
            if (item.checkable) {
                // The modes are one choice among others: the shell's round mark says so.
                MENUITEMINFOW info {};
                info.cbSize = sizeof(info);
                info.fMask = MIIM_FTYPE;
                info.fType = MFT_STRING | MFT_RADIOCHECK;
                SetMenuItemInfoW(menu, command, FALSE, &info);
            }
        }
        if (m_menu) {
            DestroyMenu(m_menu);
        }
        m_menu = menu;
        m_menuIds = std::move(ids);
    }

    // Blocks in the shell's menu loop until the menu closes; Qt's timers, sockets and posted
    // events go on meanwhile, since they arrive as messages to Qt's own windows. Answers the
    // chosen entry's id, or nothing when the menu was dismissed.
    std::optional<int> popUp()
    {
        if (!m_menu) {
            return std::nullopt;
        }
        POINT at {};
        GetCursorPos(&at);
        // Without the foreground the menu would not close when the user clicks elsewhere.
        SetForegroundWindow(m_window);
        const auto command = static_cast<std::size_t>(TrackPopupMenuEx(
            m_menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON | TPM_BOTTOMALIGN, at.x, at.y, m_window, nullptr));
        PostMessageW(m_window, WM_NULL, 0, 0);
        if (command == 0 || command > m_menuIds.size()) {
            return std::nullopt;
        }
        return m_menuIds[command - 1];
    }

    void remove()
    {
        if (!m_added) {
            return;
        }
        NOTIFYICONDATAW data = baseData();
        Shell_NotifyIconW(NIM_DELETE, &data);
        m_added = false;
    }

private:
    NOTIFYICONDATAW baseData() const
    {
        NOTIFYICONDATAW data {};
        data.cbSize = sizeof(data);
        data.hWnd = m_window;
        data.uID = kIconId;
        return data;
    }

    // Adds the icon the first time, and again once the shell has lost it (a restarted
    // Explorer); later calls only change it.
    void apply()
    {
        if (!m_icon) {
            return;
        }
        NOTIFYICONDATAW data = baseData();
        data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
        data.uCallbackMessage = kCallbackMessage;
        data.hIcon = m_icon;
        const QString tip = m_toolTip.left(static_cast<int>(std::size(data.szTip)) - 1);
        std::copy_n(reinterpret_cast<const wchar_t *>(tip.utf16()), tip.size(), data.szTip);
        if (m_added && Shell_NotifyIconW(NIM_MODIFY, &data)) {
            return;
        }
        m_added = Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
        if (!m_added) {
            throw std::runtime_error("系统托盘不可用");
        }
    }

    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_NCCREATE) {
            const auto *create = reinterpret_cast<const CREATESTRUCTW *>(lParam);
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto *self = reinterpret_cast<Native *>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self && self->handle(message, lParam)) {
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    bool handle(UINT message, LPARAM lParam)
    {
        if (message == kCallbackMessage) {
            // The icon's own mouse messages, in lParam: a left click shows the window, a right
            // click asks for the menu. Presses and the other buttons are not reported.
            if (lParam == WM_LBUTTONUP) {
                m_owner.notifyMouseDown();
            } else if (lParam == WM_RBUTTONUP) {
                m_owner.notifyRightMouseDown();
            }
            return true;
        }
        if (m_taskbarCreated != 0 && message == m_taskbarCreated) {
            m_added = false;
            try {
                apply();
            } catch (const std::runtime_error &) {
                // The next change of icon or tip tries again.
            }
            return true;
        }
        return false;
    }

    ShellTrayFacility &m_owner;
    UINT m_taskbarCreated;
    HWND m_window = nullptr;
    HICON m_icon = nullptr;
    HMENU m_menu = nullptr;
    std::vector<int> m_menuIds;
    QString m_toolTip;
    bool m_added = false;
};

ShellTrayFacility::ShellTrayFacility(QObject *parent)
    : QObject(parent)
{
}

ShellTrayFacility::~ShellTrayFacility() = default;

ShellTrayFacility &ShellTrayFacility::getInstance() { return SingleInstance<ShellTrayFacility>::get(); }

ShellTrayFacility::Native &ShellTrayFacility::native()
{
    if (!m_native) {
        m_native = std::make_unique<Native>(*this);
    }
    return *m_native;
}

void ShellTrayFacility::setIcon(const QString &iconPath)
{
    HICON icon = iconFromFile(iconPath);
    if (!icon) {
        throw std::runtime_error(QStringLiteral("无法加载托盘图标: %1").arg(iconPath).toStdString());
    }
    native().setIcon(icon);
}

void ShellTrayFacility::setToolTip(const QString &text) { native().setToolTip(text); }

void ShellTrayFacility::setContextMenu(const std::vector<TrayMenuItem> &items) { native().setMenu(items); }

void ShellTrayFacility::popUpContextMenu()
{
    if (!m_native) {
        return;
    }
    // The choice is told from the event loop, as a click on any other menu is, not from
    // inside the right click that opened it.
    if (const std::optional<int> chosen = m_native->popUp()) {
        QMetaObject::invokeMethod(
            this,
            [this, id = *chosen] {
                m_listeners.tell([id](TrayFacilityListener &listener) { listener.onTrayMenuItemClick(id); });
            },
            Qt::QueuedConnection);
    }
}

void ShellTrayFacility::addListener(TrayFacilityListener *listener) { m_listeners.add(listener); }

void ShellTrayFacility::removeListener(TrayFacilityListener *listener) { m_listeners.remove(listener); }

void ShellTrayFacility::hide()
{
    if (m_native) {
        m_native->remove();
    }
}

void ShellTrayFacility::notifyMouseDown()
{
    m_listeners.tell([](TrayFacilityListener &listener) { listener.onTrayIconMouseDown(); });
}

void ShellTrayFacility::notifyRightMouseDown()
{
    m_listeners.tell([](TrayFacilityListener &listener) { listener.onTrayIconRightMouseDown(); });
}
