/*
 * Keeps the tray's tooltip and menu in step with the last proxy state and turns clicks into window
 * actions or signals. setProxyState stores the state even before initialize, which then builds the
 * menu from it; afterwards it passes on just the parts that changed. The menu handed to the
 * facility is also kept in m_menu, because a click comes back as a bare id that is looked up
 * there.
 */
#include "tray_manager_wrapper.h"

#include "app/base/single_instance.h"
#include "app_logger.h"
#include "path_manager.h"

#include <QDir>
#include <QWindow>

#include <QCoreApplication>
#include <cstdlib>
#include <tuple>

TrayManagerWrapper::TrayManagerWrapper(TrayFacility &facility, AppLogger &logger, PathManager &paths, QObject *parent)
    : QObject(parent)
    , m_facility(facility)
    , m_logger(logger)
    , m_paths(paths)
{
}

TrayManagerWrapper &TrayManagerWrapper::getInstance() { return SingleInstance<TrayManagerWrapper>::get(); }

std::vector<TrayMenuItem> TrayManagerWrapper::buildMenu()
{
    std::vector<TrayMenuItem> items;
    if (m_proxy) {
        // The label follows running alone: during a disconnect (running and busy) it still offers
        // to disconnect, but the entry is disabled.
        items.push_back({ QStringLiteral("power"),
            m_proxy->running ? QCoreApplication::translate("TrayManagerWrapper", "断开连接")
                             : QCoreApplication::translate("TrayManagerWrapper", "连接"),
            false, !m_proxy->busy, 0 });
        items.push_back({ QString(), QString(), true, false, 0 });
        // The modes are the running proxy's, as on the dashboard.
        for (const auto &[mode, label] : kModes) {
            // The key carries the mode after a "mode:" prefix, which the click handler strips
            // again. A mode can be chosen only while the proxy runs and is not busy.
            TrayMenuItem item { QStringLiteral("mode:") + mode,
                QCoreApplication::translate("TrayManagerWrapper", label.toUtf8().constData()), false,
                m_proxy->running && !m_proxy->busy, 0 };
            item.checkable = true;
            // Case is ignored, so a state of "rule" ticks "Rule". While the proxy is stopped no
            // mode is ticked.
            item.checked = m_proxy->running && m_proxy->mode.compare(mode, Qt::CaseInsensitive) == 0;
            items.push_back(item);
        }
        items.push_back({ QString(), QString(), true, false, 0 });
    }
    items.push_back({ QStringLiteral("show_window"), QCoreApplication::translate("TrayManagerWrapper", "显示窗口"),
        false, true, 0 });
    items.push_back({ QString(), QString(), true, false, 0 });
    items.push_back(
        { QStringLiteral("exit"), QCoreApplication::translate("TrayManagerWrapper", "退出"), false, true, 0 });
    // Ids keep counting across rebuilds, so a late click on a replaced menu matches nothing in
    // m_menu. Without a proxy state the first menu takes 1 to 3, its separator included, and the
    // next one starts at 4.
    for (auto &item : items) {
        item.id = m_nextItemId++;
    }
    return items;
}

bool TrayManagerWrapper::initialize()
{
    if (m_initialized) {
        return true;
    }
    try {
        m_logger.info(QStringLiteral("初始化托盘管理器"));
        m_facility.setIcon(QDir(m_paths.assetDirectory()).filePath(kIconAsset));
        // Already holds the text for a state that was set before this call.
        m_facility.setToolTip(m_toolTip);
        m_menu = buildMenu();
        m_facility.setContextMenu(m_menu);
        m_facility.addListener(this);
        // Set after the other steps, so an exception from any of them leaves it false and the next
        // call repeats the whole set-up.
        m_initialized = true;
        m_logger.info(QStringLiteral("托盘管理器初始化成功"));
        return true;
    } catch (const std::exception &error) {
        m_logger.error(QStringLiteral("初始化托盘管理器失败: %1").arg(QString::fromUtf8(error.what())));
        return false;
    }
}

void TrayManagerWrapper::dispose()
{
    if (!m_initialized) {
        return;
    }
    m_logger.info(QStringLiteral("释放托盘管理器资源"));
    m_facility.removeListener(this);
    m_facility.hide();
    // m_proxy and m_toolTip are kept, and setProxyState goes on updating them, so a later
    // initialize shows the latest state.
    m_initialized = false;
}

void TrayManagerWrapper::onTrayIconMouseDown()
{
    m_logger.info(QStringLiteral("托盘图标被点击"));
    showWindow();
}

void TrayManagerWrapper::onTrayIconRightMouseDown()
{
    m_logger.info(QStringLiteral("托盘图标被右键点击"));
    m_facility.popUpContextMenu();
}

void TrayManagerWrapper::onTrayMenuItemClick(int id)
{
    const auto item = std::find_if(m_menu.begin(), m_menu.end(), [id](const TrayMenuItem &i) { return i.id == id; });
    if (item == m_menu.end()) {
        return;
    }
    m_logger.info(QStringLiteral("托盘菜单项被点击: %1").arg(item->key));
    if (item->key == QLatin1String("show_window")) {
        showWindow();
    } else if (item->key == QLatin1String("exit")) {
        exitApp();
    } else if (item->key == QLatin1String("power")) {
        Q_EMIT powerRequested();
    } else if (item->key.startsWith(QLatin1String("mode:"))) {
        // Drops the five characters of "mode:", so "mode:Global" is sent as "Global". mid makes a
        // copy, which stays valid if a slot calls setProxyState and that replaces m_menu, the
        // item's owner.
        Q_EMIT modeRequested(item->key.mid(5));
    }
}

// busy is read together with running: busy while stopped means connecting, busy while running
// means disconnecting. The speeds appear only when the proxy runs and is not busy; "1.2 KB/s" up
// and "3 KB/s" down give a second line "↑ 1.2 KB/s  ↓ 3 KB/s".
QString TrayManagerWrapper::toolTipFor(const std::optional<TrayProxyState> &state)
{
    if (!state) {
        return kToolTip;
    }
    if (!state->running) {
        return kToolTip
            + (state->busy ? QCoreApplication::translate("TrayManagerWrapper", " - 正在连接")
                           : QCoreApplication::translate("TrayManagerWrapper", " - 未连接"));
    }
    if (state->busy) {
        return kToolTip + QCoreApplication::translate("TrayManagerWrapper", " - 正在断开");
    }
    return kToolTip
        + QCoreApplication::translate("TrayManagerWrapper", " - 已连接\n↑ %1  ↓ %2")
              .arg(state->uploadSpeed, state->downloadSpeed);
}

void TrayManagerWrapper::setProxyState(const std::optional<TrayProxyState> &state)
{
    // Picks what the menu depends on. The speeds are left out, so a new speed changes the tooltip
    // without rebuilding the menu; the mode is lowercased because buildMenu ignores its case too.
    const auto menuPart = [](const std::optional<TrayProxyState> &s) {
        return s ? std::optional(std::tuple(s->running, s->busy, s->mode.toLower())) : std::nullopt;
    };
    // Must be compared before m_proxy is overwritten on the next line.
    const bool menuChanged = menuPart(state) != menuPart(m_proxy);
    m_proxy = state;
    const QString text = toolTipFor(state);
    if (!m_initialized) {
        m_toolTip = text;
        return;
    }
    try {
        // Set only when it reads differently: Windows redraws a shown tooltip on every set.
        if (text != m_toolTip) {
            m_toolTip = text;
            m_facility.setToolTip(text);
        }
        if (menuChanged) {
            m_menu = buildMenu();
            m_facility.setContextMenu(m_menu);
        }
    } catch (const std::exception &error) {
        m_logger.warning(QStringLiteral("更新托盘失败: %1").arg(QString::fromUtf8(error.what())));
    }
}

void TrayManagerWrapper::retranslate()
{
    m_toolTip = toolTipFor(m_proxy);
    if (!m_initialized) {
        return;
    }
    try {
        m_facility.setToolTip(m_toolTip);
        // Rebuilt without a comparison: the proxy state is the same in the new language, so
        // setProxyState would see no reason to replace the menu.
        m_menu = buildMenu();
        m_facility.setContextMenu(m_menu);
    } catch (const std::exception &error) {
        m_logger.warning(QStringLiteral("更新托盘失败: %1").arg(QString::fromUtf8(error.what())));
    }
}

void TrayManagerWrapper::setWindow(QWindow *window) { m_window = window; }

void TrayManagerWrapper::showWindow()
{
    m_logger.info(QStringLiteral("显示窗口"));
    // m_window is a QPointer, so it is also null once the window has been destroyed.
    if (!m_window) {
        return;
    }
    if (m_window->windowStates().testFlag(Qt::WindowMinimized)) {
        // Clears the minimized bit alone, so a window that was maximized before comes back
        // maximized.
        m_window->setWindowStates(m_window->windowStates() & ~Qt::WindowMinimized);
    }
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
}

// Ending the program is left to whoever receives exitRequested. The fallback, std::_Exit, runs no
// destructors and no atexit handlers.
void TrayManagerWrapper::exitApp()
{
    m_logger.info(QStringLiteral("从托盘菜单退出应用"));
    try {
        Q_EMIT exitRequested();
    } catch (const std::exception &error) {
        m_logger.error(QStringLiteral("退出应用时出错: %1").arg(QString::fromUtf8(error.what())));
        // Without the exit event nothing would end the program; end it here, as it is.
        std::_Exit(0);
    }
}
