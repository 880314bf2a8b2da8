/*
 * Assembles the screens' side around one QML engine and loads its window. The constructor creates
 * the shared objects, gathers references to them in a context, builds the routes from it and binds
 * the objects as QML singletons. load() comes afterwards, because the view's bindings look those
 * singletons up as it is created. The engine owns the window, so this class only watches it.
 */
#include "shell_ui.h"

#include "app/core/app_logger.h"
#include "app/core/tray_manager_wrapper.h"
#include "app/i18n/app_language.h"
#include "app/routes/controller_registry.h"
#include "app/routes/router.h"
#include "app/routes/screen_services.h"
#include "app/routes/shell_context.h"
#include "app/shell/app_pages.h"
#include "app/shell/program_icon.h"
#include "app/widgets/app_dialogs.h"
#include "app/widgets/notification_service.h"
#include "app/widgets/region_flags.h"

#include <QDir>
#include <QFontDatabase>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

// The QML modules are linked in statically: the shared ones, and every screen module the
// build found (generated from the screen modules' list).
Q_IMPORT_QML_PLUGIN(Kelmar_ThemePlugin)
Q_IMPORT_QML_PLUGIN(Kelmar_WidgetsPlugin)
Q_IMPORT_QML_PLUGIN(Kelmar_RoutesPlugin)
Q_IMPORT_QML_PLUGIN(Kelmar_ShellPlugin)
#include "screen_plugins.h"

namespace
{
const QString kMainView = QStringLiteral("qrc:/Kelmar/Shell/Main.qml");
const QString kIconFont = QStringLiteral("assets/fonts/MaterialIcons-Regular.ttf");
} // namespace

// The initializers follow the declaration order: the context refers to the objects before it, and
// the engine comes last. A null `services` is passed on in the context as it is.
ShellUi::ShellUi(AppLogger &logger, Clock &clock, const ScreenServices *services, QObject *parent)
    : QObject(parent)
    , m_logger(logger)
    , m_router(std::make_unique<Router>(logger))
    , m_controllers(std::make_unique<ControllerRegistry>(*m_router))
    , m_dialogs(std::make_unique<AppDialogs>(logger))
    , m_notifications(std::make_unique<NotificationService>(clock))
    , m_regionFlags(std::make_unique<RegionFlags>(nullptr))
    , m_context(std::make_unique<ShellContext>(
          ShellContext { *m_router, *m_controllers, *m_dialogs, *m_notifications, logger, clock, services }))
    , m_engine(std::make_unique<QQmlApplicationEngine>())
{
    // Needs the finished context, since the routes are made from it.
    m_router->setRoutes(AppPages::routes(*m_context));
    QmlSingleton<Router>::bind(*m_engine, *m_router);
    QmlSingleton<ControllerRegistry>::bind(*m_engine, *m_controllers);
    QmlSingleton<AppDialogs>::bind(*m_engine, *m_dialogs);
    QmlSingleton<NotificationService>::bind(*m_engine, *m_notifications);
    QmlSingleton<RegionFlags>::bind(*m_engine, *m_regionFlags);
    // The modules' qmldir files are resources at qrc:/Kelmar/<Module>/.
    m_engine->addImportPath(QStringLiteral("qrc:/"));
    // Without services or a language nothing is connected here; followLanguage() can still be
    // called later.
    if (services && services->language) {
        followLanguage(*services->language, services->tray);
    }
}

void ShellUi::followLanguage(AppLanguage &language, TrayManagerWrapper *tray)
{
    // The engine is the receiver, so this connection ends with it. Calling the method twice for
    // one language would connect twice and retranslate twice per change.
    connect(&language, &AppLanguage::changed, m_engine.get(), &QQmlEngine::retranslate);
    if (tray) {
        // `this` ends the connection with the shell, but the lambda holds a bare pointer: the tray
        // has to live as long as changes can arrive.
        connect(&language, &AppLanguage::changed, this, [tray] { tray->retranslate(); });
    }
}

ShellUi::~ShellUi()
{
    // The window (owned by the engine) goes before the services its bindings read.
    m_engine.reset();
}

// Null before load(), after a failed one, and again once the window is destroyed, as m_window is a
// QPointer.
QQuickWindow *ShellUi::window() const { return m_window; }

QQuickWindow *ShellUi::load(const QString &assetDirectory)
{
    const QString font = QDir(assetDirectory).filePath(kIconFont);
    // Registered before the view loads, so that its first icons find the font. A missing font or
    // icon only logs a warning; just a missing window makes the result null.
    if (QFontDatabase::addApplicationFont(font) < 0) {
        m_logger.warning(QStringLiteral("加载图标字体失败: %1").arg(font));
    }
    m_engine->load(QUrl(kMainView));
    const auto roots = m_engine->rootObjects();
    // No root means the QML failed to load, and a root that is not a window is treated the same.
    m_window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.first());
    if (m_window) {
        // The taskbar and the window switcher show it; the frameless window draws no title bar.
        const QIcon icon = programicon::load(assetDirectory);
        if (icon.isNull()) {
            m_logger.warning(QStringLiteral("加载程序图标失败: %1").arg(assetDirectory));
        }
        m_window->setIcon(icon);
    }
    return m_window;
}
