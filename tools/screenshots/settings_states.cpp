// The settings tab in its states: the screen, each tab of the advanced dialog, the warnings of
// a save, the manual-path dialog and the logout confirmation and spinner.
#include "app/core/app_config_manager.h"
#include "app/core/app_logger.h"
#include "app/core/password_manager.h"
#include "app/core/path_manager.h"
#include "app/modules/home/controllers/home_controller.h"
#include "app/modules/settings/controllers/advanced_settings_dialog.h"
#include "app/modules/settings/controllers/settings_controller.h"
#include "app/network/error_dialog_presenter.h"
#include "app/network/error_handler_service.h"
#include "app/network/http_client.h"
#include "app/platform/linux/xdg_autostart_entry.h"
#include "app/routes/controller_registry.h"
#include "app/routes/router.h"
#include "app/services/api_service.h"
#include "app/shell/main_window.h"
#include "app/shell/shell_ui.h"
#include "app/utils/directory_opener.h"
#include "app/utils/shared_preferences_util.h"
#include "app/widgets/app_dialogs.h"
#include "app/widgets/notification_service.h"
#include "manual_clock.h"
#include "screenshot_support.h"

#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

using namespace screenshots;

namespace
{
// The file manager cannot be started: the screen answers with the manual-path dialog.
class NoFileManager final : public DirectoryOpener
{
public:
    [[nodiscard]] QString commandLine(const QString &path) const override { return QStringLiteral("explorer ") + path; }
    // Returns 1 without starting a process, so a request to open a directory ends as a failed
    // launch on whatever desktop runs this.
    QCoro::Task<int> open(QString) override { co_return 1; }
};

} // namespace

// Runs one window through a fixed sequence, so each step has to close its dialog and let its
// notifications expire before the next picture. Returns false when the window or the settings tab
// cannot be shown, or when a picture was not written.
bool settingsStates(const QDir &out)
{
    // Declared first and so destroyed last: the services below hold paths inside this directory,
    // which is deleted with the object.
    QTemporaryDir dir;
    ManualClock clock;
    AppLogger logger { clock };
    PathManager paths { dir.path() };
    paths.initialize();
    SharedPreferencesUtil preferences { dir.filePath(QStringLiteral("prefs.ini")),
        std::make_unique<OwnerOnlyFileProtector>(), logger };
    AppConfigManager config { paths, logger, preferences, clock };
    config.initialize();
    PasswordManager passwords { preferences, logger };
    LoggingErrorDialogPresenter presenter { logger };
    ErrorHandlerService errors { presenter, logger, clock };
    // The logout request stays in flight.
    SilentServer accountServer;
    // All eight addresses are the same silent server, so it makes no difference which entry a
    // request uses.
    HttpClient client { QStringList(8, accountServer.url()), preferences, errors, logger, clock };
    ApiService api { client, preferences, config, logger };
    NoFileManager opener;
    // The autostart directory lies inside the temporary one, which keeps the desktop's real
    // autostart entries out of the run.
    XdgAutostartEntry autostart { dir.filePath(QStringLiteral("autostart")), QStringLiteral("/opt/kelmar/kelmar") };

    // Built after the services and so destroyed before them, because the factories registered
    // below capture them by reference.
    ShellUi ui(logger, clock);
    // Stays null until the factory below runs, which happens only when something first asks for
    // the settings controller.
    SettingsController *controller = nullptr;
    ui.controllers().lazyPut<HomeController>(
        [&ui]() -> HomeController * { return new HomeController(ui.controllers()); });
    ui.controllers().lazyPut<SettingsController>([&]() -> SettingsController * {
        controller = new SettingsController(SettingsServices { config, paths, passwords, api, opener, ui.dialogs(),
            ui.notifications(), ui.router(), logger, autostart, language() });
        return controller;
    });
    QQuickWindow *window = showWindow(ui);
    if (!window) {
        return false;
    }
    Pictures shot(*window, out);
    // Notifications of an earlier step run out on the manual clock.
    const auto quiet = [&] {
        // 300 steps of 100 ms move the manual clock on by 30 seconds without real waiting. Events
        // are processed before each step, so a timer started by one step can run out in a later
        // one, and once more at the end for what the last step set off.
        for (int step = 0; step < 300; ++step) {
            QCoreApplication::processEvents();
            clock.advance(std::chrono::milliseconds(100));
        }
        QCoreApplication::processEvents();
    };

    // The order matters: showing the tab is what gets the controller created, so the pointer is
    // tested only afterwards.
    if (!showHomeTab(ui, 2) || !controller) {
        return false;
    }
    shot("settings-main");
    scrollTo(*window, QStringLiteral("settingsContent"), true);
    shot("settings-main-end");
    // Back to the top, so that the dialogs below open over the same view as the first picture.
    scrollTo(*window, QStringLiteral("settingsContent"), false);

    for (const auto &[tab, name] : { std::pair { 0, "settings-dialog-basic" }, std::pair { 1, "settings-dialog-dns" },
             std::pair { 2, "settings-dialog-tun" } }) {
        controller->openAdvancedSettings(tab);
        shot(name);
        if (tab == 2) {
            controller->advancedDialog()->setTunStack(QStringLiteral("gvisor"));
            scrollTo(*window, QStringLiteral("tunPage"), true);
            shot("settings-dialog-tun-end");
        }
        controller->closeAdvancedSettings();
        settle();
    }

    // An invalid port: the notification over the dialog, which stays open.
    controller->openAdvancedSettings(0);
    // One above 65535, the highest port number, so the save is refused.
    controller->setMixedPortText(QStringLiteral("65536"));
    settle();
    controller->advancedDialog()->save();
    shot("settings-dialog-invalid-port");
    // A valid port goes back in before closing, so that 65536 is not left in the controller for
    // the TUN save further down.
    controller->setMixedPortText(QStringLiteral("7892"));
    controller->closeAdvancedSettings();
    quiet();

    // TUN on the system stack: the amber warning, then the saves.
    controller->openAdvancedSettings(2);
    controller->advancedDialog()->setTunEnabled(true);
    controller->advancedDialog()->setTunStack(QStringLiteral("system"));
    shot("settings-dialog-tun-system");
    scrollTo(*window, QStringLiteral("tunPage"), true);
    shot("settings-dialog-tun-system-end");
    controller->advancedDialog()->save();
    shot("settings-tun-stack-warning");
    quiet();

    controller->openConfigDirectory();
    shot("settings-manual-path-dialog");
    controller->closeManualPathDialog();
    settle();

    controller->logout();
    shot("settings-logout-confirmation");
    // The id is read once, before the answer, so that both calls name the confirmation even if the
    // current dialog has changed by the second.
    const int id = ui.dialogs().current().id;
    ui.dialogs().choose(id, QStringLiteral("confirm"));
    ui.dialogs().closed(id);
    shot("settings-logout-spinner");
    window->hide();
    // A picture that fails to be written does not stop the sequence; the failure shows only in
    // this result.
    return shot.allWritten();
}
