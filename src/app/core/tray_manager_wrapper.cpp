#include "tray_manager_wrapper.h"

#include "app/platform/qt_tray_facility.h"
#include "app_logger.h"
#include "path_manager.h"

#include <QDir>
#include <QWindow>

#include <cstdlib>

TrayManagerWrapper::TrayManagerWrapper(TrayFacility &facility, AppLogger &logger, PathManager &paths, QObject *parent)
    : QObject(parent)
    , m_facility(facility)
    , m_logger(logger)
    , m_paths(paths)
{
}

TrayManagerWrapper &TrayManagerWrapper::getInstance()
{
    // Lives as long as the process; never destroyed after the event loop.
    static auto *instance
        = new TrayManagerWrapper(QtTrayFacility::getInstance(), AppLogger::getInstance(), PathManager::getInstance());
    return *instance;
}

std::vector<TrayMenuItem> TrayManagerWrapper::buildMenu()
{
    std::vector<TrayMenuItem> items {
        { QStringLiteral("show_window"), QStringLiteral("显示窗口"), false, true, 0 },
        { QString(), QString(), true, false, 0 },
        { QStringLiteral("exit"), QStringLiteral("退出"), false, true, 0 },
    };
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
        m_facility.setToolTip(kToolTip);
        m_menu = buildMenu();
        m_facility.setContextMenu(m_menu);
        m_facility.addListener(this);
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
    }
}

void TrayManagerWrapper::setWindow(QWindow *window) { m_window = window; }

void TrayManagerWrapper::showWindow()
{
    m_logger.info(QStringLiteral("显示窗口"));
    if (!m_window) {
        return;
    }
    if (m_window->windowStates().testFlag(Qt::WindowMinimized)) {
        m_window->setWindowStates(m_window->windowStates() & ~Qt::WindowMinimized);
    }
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
}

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
