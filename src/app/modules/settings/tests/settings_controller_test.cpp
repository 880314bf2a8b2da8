// The settings tab's controller and its advanced dialog without a window, over a real
// configuration manager on temporary files, the account client against the sandbox and the
// real process launcher for the data directory.

#include "app/core/password_manager.h"
#include "app/modules/settings/controllers/advanced_settings_dialog.h"
#include "app/modules/settings/controllers/settings_controller.h"
#include "app/platform/linux/xdg_autostart_entry.h"
#include "app/utils/directory_opener.h"
#include "app/widgets/notification_service.h"
#include "dev_core_line.h"
#include "recording_directory_opener.h"
#include "screen_harness.h"
#include "test_dirs.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace
{
// Written as "title|message", the form in which notified() returns each text.
const QString kInvalidPort = QStringLiteral("错误|请输入有效的端口号(1-65535)");

// Returns the keys in the object's own order, so comparing with a vector checks the order as well
// as the set. The expected TUN keys are not alphabetical, which the comparison can meet because
// Json keeps the order of insertion.
std::vector<std::string> keysOf(const Json &object)
{
    std::vector<std::string> keys;
    for (const auto &[key, value] : object.items()) {
        keys.push_back(key);
    }
    return keys;
}

// Joins a fresh harness, a notification service on a manual clock and an autostart entry in a
// temporary directory. Tests build their controllers from services() and read the outcome from the
// stored file, the log and the notifications collected in shown.
class Settings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Nothing below can work without the sandbox server, so its start error ends the set-up
        // and becomes the failure text.
        ASSERT_TRUE(h.sandbox.startError().isEmpty()) << h.sandbox.startError().toStdString();
        h.account.paths.initialize();
        h.router.replaceAll(Router::kHome);
        // Collects each notification as it becomes the current one. The signal may also report
        // that none is showing, and that empty value is skipped.
        QObject::connect(&notifications, &NotificationService::currentChanged, &notifications, [this] {
            const ShownNotification current = notifications.current();
            if (!current.isEmpty()) {
                shown.append(current);
            }
        });
    }

    // The values are given in the order of the struct's fields. The last field, the language
    // service, is left out and stays null, so these controllers offer no language row.
    SettingsServices services(DirectoryOpener &directoryOpener)
    {
        return { h.account.config, h.account.paths, passwords, h.account.api, directoryOpener, h.dialogs, notifications,
            h.router, h.account.logger, autostart };
    }
    SettingsServices services() { return services(opener); }

    // Lets every queued notification have its turn; their texts as "title|message".
    QStringList notified()
    {
        // Each round handles events, moves the manual clock on by one second and handles events
        // again, so notifications run out without real waiting. The loop ends when none is showing
        // or queued, or after 40 rounds, which keeps a stuck queue from hanging the test.
        for (int i = 0; i < 40 && (!notifications.current().isEmpty() || notifications.waitingCount() > 0); ++i) {
            QCoreApplication::processEvents();
            notificationClock.advance(1s);
            QCoreApplication::processEvents();
        }
        QStringList texts;
        // Goes through everything collected since shown was last cleared, so a second call returns
        // the earlier texts again. Tests that check in steps clear shown between them.
        for (const auto &entry : shown) {
            texts.append(entry.title + QLatin1Char('|') + entry.message);
        }
        return texts;
    }

    [[nodiscard]] QByteArray configFile() const
    {
        // A file that cannot be opened reads as empty.
        QFile file(h.account.paths.getConfigFilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    [[nodiscard]] Json storedConfig() const { return Json::parse(configFile().toStdString()); }

    // The current configuration with some fields taken away, made current as a start-up would.
    void storeWithout(const std::function<void(AppConfigModel &)> &change)
    {
        // Works on a copy and hands it to updateConfig, so the manager's own model is not changed
        // behind its back.
        AppConfigModel model = h.account.config.config();
        change(model);
        ASSERT_TRUE(h.account.config.updateConfig(model));
    }

    // The order of the members matters, as they are built from top to bottom: the password manager
    // uses the harness, and the notification service uses its clock.
    ScreenHarness h;
    PasswordManager passwords { h.account.preferences, h.account.logger };
    ManualClock notificationClock;
    NotificationService notifications { notificationClock };
    QList<ShownNotification> shown;
    RecordingDirectoryOpener opener;
    // The entry is written below this temporary directory, so the tests leave the real autostart
    // settings of the user alone.
    QTemporaryDir autostartHome;
    XdgAutostartEntry autostart { autostartHome.filePath(QStringLiteral("autostart")),
        QStringLiteral("/opt/kelmar/kelmar") };
};

TEST_F(Settings, LoadsThePortsWithTheirDefaultsAndSavesWhatItShows)
{
    ASSERT_TRUE(h.account.config.initialize());
    // Two ports are removed to bring out the defaults. The other values differ from what the
    // controller starts with or falls back on (7890, "info" and true), so finding them later
    // proves that they were read.
    storeWithout([](AppConfigModel &model) {
        model.mixedPort.reset();
        model.socksPort.reset();
        model.port = 20000;
        model.logLevel = QStringLiteral("debug");
        model.allowLan = false;
    });
    // Storing a value under this key is enough for hasPassword() to report a password.
    h.account.preferences.setString(QStringLiteral("admin_password"), QStringLiteral("admin-secret"));

    SettingsController controller(services());
    controller.firstFrame();
    EXPECT_EQ(controller.mixedPortText(), QStringLiteral("7892"));
    EXPECT_EQ(controller.httpPortText(), QStringLiteral("20000"));
    EXPECT_EQ(controller.socksPortText(), QStringLiteral("7891"));
    EXPECT_EQ(controller.logLevel(), QStringLiteral("debug"));
    EXPECT_FALSE(controller.allowLan());
    EXPECT_TRUE(controller.isPasswordSet());
    EXPECT_FALSE(controller.isHelperInstalled());
    // Without a mixed port only the ports that are set are listed.
    EXPECT_EQ(controller.proxyAddresses(), QStringList { QStringLiteral("http 127.0.0.1:20000") });
    // Qt's own checker examines the address list as an item model, which is how the views use it.
    QAbstractItemModelTester tester(controller.proxyAddressModel());

    // The save writes what the fields show, so the defaults 7892 and 7891 reach the file although
    // the configuration held neither.
    controller.saveSettings();
    const Json stored = storedConfig();
    EXPECT_EQ(stored["mixed-port"], 7892);
    EXPECT_EQ(stored["port"], 20000);
    EXPECT_EQ(stored["socks-port"], 7891);
    EXPECT_EQ(stored["log-level"], "debug");
    EXPECT_EQ(stored["allow-lan"], false);
    EXPECT_EQ(notified(), QStringList { QStringLiteral("成功|设置已保存") });

    // A configuration with a mixed port lists it for both protocols.
    SettingsController next(services());
    // Called without a first frame: the list comes from the manager's configuration and needs no
    // loaded fields. The mixed port saved above now hides the separate HTTP port 20000.
    next.updateProxyAddresses();
    EXPECT_EQ(next.proxyAddresses(),
        (QStringList { QStringLiteral("http 127.0.0.1:7892"), QStringLiteral("socks 127.0.0.1:7892") }));
}

TEST_F(Settings, WithoutAnInitialisedConfigurationNothingIsLoadedOrWritten)
{
    // The configuration manager is deliberately left uninitialised; everything below must cope
    // with that.
    SettingsController controller(services());
    controller.firstFrame();
    EXPECT_EQ(controller.mixedPortText(), QString());
    EXPECT_TRUE(controller.proxyAddresses().isEmpty());
    EXPECT_FALSE(controller.isPasswordSet());
    EXPECT_TRUE(h.account.logged(LogType::app, QStringLiteral("应用配置管理器未初始化，使用默认设置")));
    EXPECT_TRUE(h.account.logged(LogType::app, QStringLiteral("AppConfigManager未初始化，无法更新代理地址")));

    // The dialog falls back on its own defaults; the ports are empty, so nothing is saved.
    controller.openAdvancedSettings(2);
    AdvancedSettingsDialog *dialog = controller.advancedDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->tunStack(), QStringLiteral("gvisor"));
    EXPECT_EQ(dialog->dnsServersText(), QString());
    EXPECT_EQ(dialog->excludeAddressText(), QStringLiteral("1.0.0.0/8,2.0.0.0/7"));
    // The port texts were not loaded and are empty, so the save stops at the port check and gives
    // the first of the two messages expected below.
    EXPECT_FALSE(dialog->save());
    // Called directly, since the dialog's save stopped before reaching it. This brings the second
    // message, the one about the uninitialised manager.
    controller.updateAdvancedConfig(dialog->dnsSection(), dialog->tunSection());
    EXPECT_EQ(notified(), (QStringList { kInvalidPort, QStringLiteral("错误|配置管理器未初始化") }));
    EXPECT_FALSE(QFile::exists(h.account.paths.getConfigFilePath()));
}

TEST_F(Settings, InvalidMixedPortsBlockBothSavesAndKeepTheDialogOpen)
{
    ASSERT_TRUE(h.account.config.initialize());
    SettingsController controller(services());
    controller.loadSettings();
    const QByteArray before = configFile();
    // "0" and "65536" lie just outside the range, "abc" and the empty text are no numbers, and
    // "80.5" is not a whole one.
    for (const char *port : { "0", "65536", "abc", "", "80.5" }) {
        SCOPED_TRACE(port);
        // Each round is compared on its own, without the messages of the round before.
        shown.clear();
        controller.openAdvancedSettings(0);
        AdvancedSettingsDialog *dialog = controller.advancedDialog();
        ASSERT_NE(dialog, nullptr);
        // Set after the dialog was opened, which shows that its save checks the controller's text
        // of that moment and not a copy taken at opening.
        controller.setMixedPortText(QString::fromLatin1(port));
        EXPECT_FALSE(dialog->save());
        EXPECT_EQ(controller.advancedDialog(), dialog);
        controller.saveSettings();
        // One message comes from the dialog's save and one from the controller's, and both use the
        // same wording.
        EXPECT_EQ(notified(), (QStringList { kInvalidPort, kInvalidPort }));
        // The whole file is compared byte by byte, so even a rewrite with a different layout would
        // show.
        EXPECT_EQ(configFile(), before);
        controller.closeAdvancedSettings();
    }
    // The edges of the range are ports.
    controller.setMixedPortText(QStringLiteral("65535"));
    // Together with the 65535 above this covers both ends of the range. The SOCKS port keeps its
    // loaded value, which has to be valid too for the save to go through.
    controller.setHttpPortText(QStringLiteral("1"));
    controller.saveSettings();
    EXPECT_EQ(storedConfig()["mixed-port"], 65535);
    EXPECT_EQ(storedConfig()["port"], 1);
}

TEST_F(Settings, TheDialogOpensWithTheStoredSectionsAndPassesBasicChoicesOnAtOnce)
{
    ASSERT_TRUE(h.account.config.initialize());
    SettingsController controller(services());
    controller.loadSettings();
    controller.openAdvancedSettings(1);
    AdvancedSettingsDialog *dialog = controller.advancedDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->tab(), 1);
    EXPECT_TRUE(dialog->dnsEnabled());
    // Read from the configuration that initialising made, so these values differ in part from the
    // dialog's own fallbacks: the stack here is "system", while a missing TUN section gives
    // "gvisor".
    EXPECT_EQ(dialog->enhancedMode(), QStringLiteral("fake-ip"));
    EXPECT_EQ(dialog->dnsServersText(), QStringLiteral("114.114.114.114,8.8.8.8"));
    EXPECT_FALSE(dialog->tunEnabled());
    EXPECT_EQ(dialog->tunStack(), QStringLiteral("system"));
    EXPECT_EQ(dialog->excludeAddressText(), QStringLiteral("1.0.0.0/8,2.0.0.0/7"));
    EXPECT_EQ(dialog->openedLogLevel(), QStringLiteral("info"));

    // The basic tab's choices reach the controller at once and outlive the dialog; its DNS
    // edits do not.
    QSignalSpy logLevelSpy(&controller, &SettingsController::logLevelChanged);
    dialog->chooseLogLevel(QStringLiteral("debug"));
    dialog->chooseAllowLan(false);
    // This edit is not saved. It has to be gone when the dialog is opened again further down.
    dialog->setDnsServersText(QStringLiteral("9.9.9.9"));
    // An empty mode does not stay empty; the next line expects "fake-ip".
    dialog->setEnhancedMode(QString());
    EXPECT_EQ(dialog->enhancedMode(), QStringLiteral("fake-ip"));
    controller.closeAdvancedSettings();
    EXPECT_EQ(controller.advancedDialog(), nullptr);
    EXPECT_EQ(controller.logLevel(), QStringLiteral("debug"));
    EXPECT_FALSE(controller.allowLan());
    // One choice of level gives one signal. Closing the dialog does not set the level a second
    // time.
    EXPECT_EQ(logLevelSpy.count(), 1);
    controller.openAdvancedSettings(0);
    EXPECT_EQ(controller.advancedDialog()->dnsServersText(), QStringLiteral("114.114.114.114,8.8.8.8"));
    // The level comes from the controller, which kept the choice although nothing was saved.
    EXPECT_EQ(controller.advancedDialog()->openedLogLevel(), QStringLiteral("debug"));
    controller.advancedDialog()->chooseLogLevel(QString());
    EXPECT_EQ(controller.logLevel(), QStringLiteral("info"));
    controller.closeAdvancedSettings();

    // Without a TUN section the recommended stack is offered; an empty exclusion list falls
    // back on the defaults.
    storeWithout([](AppConfigModel &model) { model.tun.reset(); });
    // The section was removed while the controller existed. The dialog opened now shows the
    // change, so it reads the manager's current configuration.
    controller.openAdvancedSettings(2);
    EXPECT_EQ(controller.advancedDialog()->tunStack(), QStringLiteral("gvisor"));
    EXPECT_EQ(controller.advancedDialog()->excludeAddressText(), QStringLiteral("1.0.0.0/8,2.0.0.0/7"));
    controller.closeAdvancedSettings();
    storeWithout([](AppConfigModel &model) {
        model.tun = Json { { "enable", true }, { "inet4-route-exclude-address", Json::array() } };
        model.dns = Json { { "nameserver", Json::array() } };
    });
    controller.openAdvancedSettings(2);
    EXPECT_TRUE(controller.advancedDialog()->tunEnabled());
    EXPECT_EQ(controller.advancedDialog()->tunStack(), QStringLiteral("gvisor"));
    EXPECT_EQ(controller.advancedDialog()->excludeAddressText(), QStringLiteral("1.0.0.0/8,2.0.0.0/7"));
    EXPECT_EQ(controller.advancedDialog()->dnsServersText(), QStringLiteral("1.1.1.1,8.8.8.8"));
}

TEST_F(Settings, TheDialogSavesTrimmedListsAndExactlyTheListedKeysInOrder)
{
    ASSERT_TRUE(h.account.config.initialize());
    SettingsController controller(services());
    // Fills the three port texts, which the dialog's save needs to be valid. The mixed port
    // expected further down, 10090, is the one loaded here and not the 7892 that stands in for a
    // missing port.
    controller.loadSettings();
    controller.openAdvancedSettings(1);
    // A guarded pointer, so the test can see the moment the object is destroyed.
    QPointer<AdvancedSettingsDialog> dialog = controller.advancedDialog();
    dialog->setDnsServersText(QStringLiteral(" 8.8.4.4 , , 1.1.1.1 "));
    dialog->setEnhancedMode(QStringLiteral("redir-host"));
    dialog->setExcludeAddressText(QStringLiteral("10.0.0.0/8 ,"));
    dialog->setAutoRoute(false);
    ASSERT_TRUE(dialog->save());
    EXPECT_EQ(controller.advancedDialog(), nullptr);
    // The controller forgets the dialog at once but destroys it through deleteLater. No event loop
    // is running here, so the deferred deletion is delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
    // Both saves, in this order.
    EXPECT_EQ(notified(), (QStringList { QStringLiteral("成功|高级设置已保存"), QStringLiteral("成功|设置已保存") }));

    Json stored = storedConfig();
    // Compared as a full list, so a key added to the section or moved within it fails the test.
    EXPECT_EQ(keysOf(stored["dns"]), (std::vector<std::string> { "enable", "enhanced-mode", "listen", "nameserver" }));
    EXPECT_EQ(stored["dns"]["nameserver"], Json::array({ "8.8.4.4", "1.1.1.1" }));
    EXPECT_EQ(stored["dns"]["enhanced-mode"], "redir-host");
    EXPECT_EQ(stored["dns"]["listen"], "0.0.0.0:53");
    EXPECT_EQ(keysOf(stored["tun"]),
        (std::vector<std::string> {
            "enable", "stack", "auto-route", "auto-detect-interface", "inet4-route-exclude-address" }));
    EXPECT_EQ(stored["tun"]["inet4-route-exclude-address"], Json::array({ "10.0.0.0/8" }));
    EXPECT_EQ(stored["tun"]["auto-route"], false);
    // The ports were saved with it.
    EXPECT_EQ(stored["mixed-port"], 10090);

    // Empty inputs save the default lists.
    controller.openAdvancedSettings(1);
    // Only blank pieces are left after splitting, which counts as an empty input, like the empty
    // text on the next line.
    controller.advancedDialog()->setDnsServersText(QStringLiteral(" , "));
    controller.advancedDialog()->setExcludeAddressText(QString());
    ASSERT_TRUE(controller.advancedDialog()->save());
    stored = storedConfig();
    EXPECT_EQ(stored["dns"]["nameserver"], Json::array({ "1.1.1.1", "8.8.8.8" }));
    EXPECT_EQ(stored["tun"]["inet4-route-exclude-address"], Json::array({ "1.0.0.0/8", "2.0.0.0/7" }));

    // The next start merges the defaults the dialog does not show back in; the saved listen
    // address stays.
    AppConfigManager reloaded(h.account.paths, h.account.logger, h.account.preferences, h.account.dialogClock);
    // A second manager reads the same files, as the program would at its next start.
    ASSERT_TRUE(reloaded.initialize());
    const Json dns = reloaded.config().dns.value();
    const Json tun = reloaded.config().tun.value();
    EXPECT_EQ(dns["listen"], "0.0.0.0:53");
    EXPECT_EQ(dns["ipv6"], false);
    // This key was not among those the dialog saved, so its value can come only from the merge
    // with the defaults.
    EXPECT_EQ(dns["proxy-server-nameserver"], Json::array({ "114.114.114.114", "8.8.8.8" }));
    EXPECT_EQ(tun["device"], "brevino");
    EXPECT_EQ(tun["auto-redirect"], true);
    EXPECT_EQ(tun["dns-hijack"], Json::array({ "any:53" }));
    // The saved false survives the merge: defaults fill in missing keys and do not replace saved
    // ones.
    EXPECT_EQ(tun["auto-route"], false);
}

TEST_F(Settings, TunOnAStackOtherThanGvisorWarnsAndStillSaves)
{
    ASSERT_TRUE(h.account.config.initialize());
    SettingsController controller(services());
    controller.loadSettings();
    controller.openAdvancedSettings(2);
    controller.advancedDialog()->setTunEnabled(true);
    controller.advancedDialog()->setTunStack(QStringLiteral("system"));
    ASSERT_TRUE(controller.advancedDialog()->save());
    // Read before notified() moves the clock. The first notification shows during the save, and
    // its colour and duration can be checked there, which the "title|message" texts do not carry.
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.first().backgroundColor, QStringLiteral("#FFECB3"));
    EXPECT_EQ(shown.first().durationMs, 5000);
    // The warning comes first and does not stop the save; both success messages follow it.
    EXPECT_EQ(notified(),
        (QStringList { QStringLiteral("提示|您选择的TUN栈(system)不是windows系统的推荐设置(gvisor)，可能影响性能"),
            QStringLiteral("成功|高级设置已保存"), QStringLiteral("成功|设置已保存") }));
    EXPECT_EQ(storedConfig()["tun"]["enable"], true);
    EXPECT_EQ(storedConfig()["tun"]["stack"], "system");

    // gvisor, or TUN off, saves without the warning.
    shown.clear();
    // TUN is still on from the save above, so the missing warning is due to the stack alone.
    controller.openAdvancedSettings(2);
    controller.advancedDialog()->setTunStack(QStringLiteral("gvisor"));
    ASSERT_TRUE(controller.advancedDialog()->save());
    EXPECT_EQ(notified(), (QStringList { QStringLiteral("成功|高级设置已保存"), QStringLiteral("成功|设置已保存") }));
    EXPECT_EQ(storedConfig()["tun"]["stack"], "gvisor");
}

// The switch shows what the system's entry says, when the tab first draws and whenever it is
// asked again; a write that fails is reported and leaves the switch as the entry is.
TEST_F(Settings, TheStartWithTheSystemSwitchFollowsTheSystemsEntry)
{
    SettingsController controller(services());
    QSignalSpy changed(&controller, &SettingsController::startWithSystemChanged);
    // The entry is made before the first frame while the controller's flag still starts as false,
    // so the switch can become true only by reading the system.
    ASSERT_TRUE(autostart.setEnabled(true) == std::nullopt);
    controller.firstFrame();
    EXPECT_TRUE(controller.startWithSystem()) << "an entry made before the program started";

    controller.setStartWithSystem(false);
    EXPECT_FALSE(QFile::exists(autostart.filePath()));
    EXPECT_FALSE(controller.startWithSystem());
    controller.setStartWithSystem(true);
    EXPECT_TRUE(autostart.isEnabled());
    EXPECT_TRUE(controller.startWithSystem());
    EXPECT_TRUE(h.account.logged(LogType::app, QStringLiteral("已设置开机自动启动")));

    // Removed in the desktop's own settings while the program ran.
    QFile::remove(autostart.filePath());
    controller.refreshStartWithSystem();
    EXPECT_FALSE(controller.startWithSystem());
    // The four changes are the first frame (on), switching off, switching on, and the refresh
    // after the entry was removed (off). A refresh that finds the same state sends nothing.
    EXPECT_EQ(changed.count(), 4);

    // A file where the autostart directory should be: nothing can be written.
    QDir(autostartHome.path()).rmdir(QStringLiteral("autostart"));
    // The directory is empty by now because the entry was removed above, so it can be taken away
    // and a plain file put under its name.
    QFile blocker(autostartHome.filePath(QStringLiteral("autostart")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    controller.setStartWithSystem(true);
    // The user asked for on, but the switch is read back from the system and stays off.
    EXPECT_FALSE(controller.startWithSystem());
    EXPECT_EQ(notified(), QStringList { QStringLiteral("错误|无法设置开机自动启动") });
    EXPECT_TRUE(h.account.logged(LogType::app, QStringLiteral("设置开机自动启动失败")));
}

TEST_F(Settings, CopyingAnAddressLineCopiesItsAddressOnly)
{
    SettingsController controller(services());
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("before"));
    // Without a space there is no address part. The clipboard keeps its text, and the single
    // notification expected below shows that this call gave none.
    controller.copyToClipboard(QStringLiteral("nospace"));
    EXPECT_EQ(clipboard->text(), QStringLiteral("before"));
    controller.copyToClipboard(QStringLiteral("http 127.0.0.1:7890"));
    EXPECT_EQ(clipboard->text(), QStringLiteral("127.0.0.1:7890"));
    EXPECT_EQ(notified(), QStringList { QStringLiteral("成功|已复制到剪贴板: 127.0.0.1:7890") });
    EXPECT_TRUE(h.account.logged(LogType::app, QStringLiteral("已复制到剪贴板: 127.0.0.1:7890")));
}

TEST_F(Settings, OpeningTheDataDirectoryRunsTheOpenerAndAFailureAsksForTheManualPath)
{
    const QString base = h.account.paths.basePath();
    // A missing directory is created first.
    ASSERT_TRUE(QDir(base).removeRecursively());
    // Uses the recording opener, which notes the path and starts no program.
    SettingsController recorded(services());
    recorded.openConfigDirectory();
    // The directory is opened in a detached coroutine, so the result is waited for and not read
    // straight after the call.
    ASSERT_TRUE(quick::waitUntil([&] { return !opener.opened.isEmpty(); }));
    EXPECT_EQ(opener.opened, QStringList { base });
    EXPECT_TRUE(QDir(base).exists());
    EXPECT_TRUE(h.account.logged(LogType::app, QStringLiteral("打开目录命令: explorer ") + base));
    EXPECT_TRUE(recorded.manualPathDialog().isEmpty());
    EXPECT_EQ(notified(), QStringList { QStringLiteral("成功|已打开应用数据目录") });

    // A real program that fails, and one that cannot be started.
    for (const QString &program : { QStringLiteral("false"), QStringLiteral("/nonexistent/kelmar-file-manager") }) {
        // "false" starts and ends with exit code 1, while the second path cannot be started at
        // all. Both have to lead to the same manual-path dialog.
        SCOPED_TRACE(program.toStdString());
        shown.clear();
        // Declared before the controller, which holds a reference to it, so it is destroyed after
        // the controller.
        ProcessDirectoryOpener failing(program);
        SettingsController controller(services(failing));
        controller.openConfigDirectory();
        ASSERT_TRUE(quick::waitUntil([&] { return !controller.manualPathDialog().isEmpty(); }, 15000));
        EXPECT_EQ(controller.manualPathDialog().path, base);
        // Copies the path and closes the dialog in one step. The data directory's path has to be
        // on the clipboard afterwards, although closing resets the dialog's stored path.
        controller.copyManualPath();
        EXPECT_TRUE(controller.manualPathDialog().isEmpty());
        EXPECT_EQ(QGuiApplication::clipboard()->text(), base);
        // The failure itself gives no notification, because the manual-path dialog already tells
        // the user; only the copy is confirmed.
        EXPECT_EQ(notified(), QStringList { QStringLiteral("已复制|应用数据目录路径已复制到剪贴板") });
    }
    // Comes from the "false" round, the one in which a program ran and returned a code. The
    // general failure counted on the next line is logged once for each of the two programs.
    EXPECT_TRUE(h.account.logged(LogType::app, QStringLiteral("命令执行失败，退出码: 1")));
    EXPECT_EQ(h.account.loggedCount(LogType::app, QStringLiteral("打开应用数据目录失败")), 2);
}

TEST(ProcessDirectoryOpener, ExplorerHandingTheFolderToTheRunningShellIsSuccess)
{
    struct Case {
        const char *program;
        int exitCode;
        bool succeeded;
    };
    // Exit code 1 is accepted for explorer, also when it is given with a directory and the .exe
    // ending, but not for another program. Code 2 shows that explorer's failures are still
    // noticed.
    const Case cases[] = {
        { "explorer", 0, true },
        { "explorer", 1, true },
        { "explorer", 2, false },
        { "C:/Windows/explorer.exe", 1, true },
        { "xdg-open", 0, true },
        { "xdg-open", 1, false },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ProcessDirectoryOpener(QString::fromLatin1(c.program)).succeeded(c.exitCode), c.succeeded)
            << c.program << " " << c.exitCode;
    }
}

TEST_F(Settings, AnExplorerThatEndsWithOneHasOpenedTheDirectory)
{
    QTemporaryDir bin;
    const QString explorer = QDir(bin.path()).filePath(QStringLiteral("explorer"));
    QFile script(explorer);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // Stands in for the real explorer: the file's name selects the exit code rule, and the script
    // ends with 1 without opening anything.
    script.write("#!/bin/sh\nexit 1\n");
    script.close();
    // The script needs the execute permission, or it could not be started and the test would take
    // the failure path.
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // Hides the fixture's recording opener of the same name, so a real process is started here.
    ProcessDirectoryOpener opener(explorer);
    SettingsController controller(services(opener));
    controller.openConfigDirectory();
    // The condition has a part in the progress: each call to notified() also handles pending
    // events and moves the notification clock when something is showing.
    ASSERT_TRUE(quick::waitUntil([&] { return !notified().isEmpty(); }, 15000));
    EXPECT_EQ(notified(), QStringList { QStringLiteral("成功|已打开应用数据目录") });
    EXPECT_TRUE(controller.manualPathDialog().isEmpty());
}

TEST_F(Settings, LogoutAsksFirstAndAFailedRequestStillLogsOutLocally)
{
    ASSERT_TRUE(h.account.config.initialize());
    runTask(h.account.api.initialize());
    (void)runTask(h.account.api.login(AccountSandbox::kDemoEmail, AccountSandbox::kDemoPassword));
    // Gives the node list one entry, so that the empty list expected after the logout means it was
    // cleared.
    NodeModel node;
    node.id = 1;
    h.account.config.setNodeList({ node });
    ASSERT_TRUE(h.account.config.isLoggedIn());

    SettingsController controller(services());
    // "取消" keeps everything.
    h.answer = QStringLiteral("cancel");
    controller.logout();
    // Waits until the question has been asked and is gone again; the events handled next let the
    // coroutine finish before the test looks for changes.
    ASSERT_TRUE(quick::waitUntil([&] { return !h.seen.isEmpty() && !h.dialogs.isShowing(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(h.dialogTexts(), QStringList { QStringLiteral("确认退出|确定要退出登录吗？") });
    EXPECT_EQ(h.seen.first().cancelText, QStringLiteral("取消"));
    EXPECT_EQ(h.seen.first().confirmText, QStringLiteral("确认"));
    // Still signed in and still on the home route: a cancelled question reaches neither the server
    // nor the local clean-up.
    EXPECT_TRUE(h.account.config.isLoggedIn());
    EXPECT_EQ(h.router.currentRoute(), Router::kHome);

    h.answer = QStringLiteral("confirm");
    // Every server of the list fails.
    h.sandbox.addFault(Json { { "path", "/api/client/v3/logout" }, { "status", 500 }, { "times", 100 } });
    // Created after the cancelled attempt, so it counts just the confirmed one.
    QSignalSpy spinner(&controller, &SettingsController::loggingOutChanged);
    controller.logout();
    // Changing the route is the logout's last step, so once the login route is there, the clearing
    // and the notification checked below have already happened.
    ASSERT_TRUE(quick::waitUntil([&] { return h.router.currentRoute() == Router::kLogin; }, 15000));
    // The flag goes on before the request and off after it, even though the request failed.
    EXPECT_EQ(spinner.count(), 2);
    EXPECT_FALSE(controller.loggingOut());
    EXPECT_FALSE(h.account.config.isLoggedIn());
    EXPECT_TRUE(h.account.config.nodeList().empty());
    EXPECT_TRUE(h.account.logged(LogType::app, QStringLiteral("登出过程中发生错误")));
    // The user gets a single notice for the failed request, and it says that the logout goes
    // ahead.
    EXPECT_EQ(notified(), QStringList { QStringLiteral("提示|登出过程中发生错误，但仍会退出登录") });
}

TEST_F(Settings, ASuccessfulLogoutForgetsTheAccount)
{
    ASSERT_TRUE(h.account.config.initialize());
    runTask(h.account.api.initialize());
    (void)runTask(h.account.api.login(AccountSandbox::kDemoEmail, AccountSandbox::kDemoPassword));
    SettingsController controller(services());
    // No answer is set in this test, so the confirmation relies on the harness's own default for
    // the question.
    controller.logout();
    ASSERT_TRUE(quick::waitUntil([&] { return h.router.currentRoute() == Router::kLogin; }, 15000));
    // One request is enough when the first one succeeds.
    EXPECT_EQ(h.sandbox.hits(QStringLiteral("/api/client/v3/logout")), 1);
    EXPECT_TRUE(h.account.logged(LogType::app, QStringLiteral("用户成功登出")));
    EXPECT_FALSE(h.account.preferences.containsKey(QStringLiteral("token")));
    EXPECT_FALSE(h.account.config.isLoggedIn());
    // A logout that works is not announced; the change to the login screen is the sign of it.
    EXPECT_TRUE(notified().isEmpty());
}

// What a settings save leaves in app_config.json is a configuration the core runs with.
TEST_F(Settings, TheSavedConfigurationRendersADocumentTheDevelopmentCoreAccepts)
{
    ASSERT_TRUE(h.account.config.initialize());
    SettingsController controller(services());
    controller.loadSettings();
    // Listening on port 0 lets the system pick a free port. The probe is closed again so that the
    // core can take that port, which avoids clashing with a fixed number already in use.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    // Set on the controller and not in the dialog; the dialog's save writes it together with the
    // sections.
    controller.setMixedPortText(QString::number(port));
    controller.openAdvancedSettings(1);
    AdvancedSettingsDialog *dialog = controller.advancedDialog();
    // Local addresses, with a blank piece between them, so the saved list is trimmed and the core
    // is not pointed at outside servers.
    dialog->setDnsServersText(QStringLiteral(" 127.0.0.1 , , ::1 "));
    dialog->setEnhancedMode(QStringLiteral("redir-host"));
    dialog->setExcludeAddressText(QStringLiteral("10.0.0.0/8"));
    dialog->chooseLogLevel(QStringLiteral("warning"));
    ASSERT_TRUE(dialog->save());

    QTemporaryDir dir;
    // A single node is enough: its id is the one selected on the command line below, and its name
    // is the one the core has to report as current.
    const QString nodes = testfs::write(dir.filePath(QStringLiteral("nodes.json")),
        R"([{"id":1,"name":"Local","type":"shadowsocks","host":"127.0.0.1","port":8001,"passwd":"p","method":"aes-256-gcm"}])");
    // Puts the core defaults below the temporary directory, where the --defaults path given to the
    // tool expects them.
    ASSERT_TRUE(installCoreDefaults(dir.path(), testCoreDefaults()));
    QProcess tool;
    // The document is made by a separate program from the file just saved, so the test covers what
    // is really on disk and not the state in memory.
    tool.start(QStringLiteral(KELMAR_RENDER_CONFIG),
        { QStringLiteral("--nodes"), nodes, QStringLiteral("--config"), h.account.paths.getConfigFilePath(),
            QStringLiteral("--defaults"), dir.filePath(QStringLiteral("assets/config/core_defaults.json")),
            QStringLiteral("--selected"), QStringLiteral("1"), QStringLiteral("--format"), QStringLiteral("json") });
    ASSERT_TRUE(tool.waitForFinished(30000));
    // On failure the tool's error output becomes the message, which names the cause without a
    // second run.
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    const Json document = Json::parse(tool.readAllStandardOutput().toStdString());
    // The port and the level show that the controller's basic fields passed through the file into
    // the document, not just the dialog's sections.
    EXPECT_EQ(document["mixed-port"], port);
    EXPECT_EQ(document["log-level"], "warning");
    // The servers come from the bundle's core defaults; the mode and the listen address from the save.
    EXPECT_EQ(document["dns"]["enhanced-mode"], "redir-host");
    EXPECT_EQ(document["dns"]["listen"], "0.0.0.0:53");
    EXPECT_EQ(document["tun"]["inet4-route-exclude-address"], Json::array({ "10.0.0.0/8" }));

    // From here on a real core process is driven, so the document has to be one that the core
    // accepts, beyond having the expected keys.
    DevCore core(QStringLiteral(KELMAR_DEVCORE), dir);
    ASSERT_TRUE(core.ready());
    // An empty answer means the core took the document; otherwise the comparison prints what it
    // returned.
    EXPECT_EQ(core.update(document, "Local"), "");
    EXPECT_EQ(core.line().call("startListener", Json()), true);
    // The group "Proxy" has to point at the node chosen by --selected, so the selection has
    // survived the rendering.
    EXPECT_EQ(core.line().call("getProxies", Json())["proxies"]["Proxy"]["now"], "Local");
    // A clean end is part of the test: the core has to exit with 0 after running this
    // configuration.
    EXPECT_EQ(core.shutdown(), 0);
}
} // namespace
