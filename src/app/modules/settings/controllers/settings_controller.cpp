/*
 * Loads the stored configuration into editable fields, checks those fields and writes them back,
 * and carries out the screen's other actions: clipboard copies, the start-up entry, opening the
 * data directory and logout. Loading starts at the first frame; saving goes through parsedPorts
 * into partial updates of the configuration manager, one for the basic fields and one for the DNS
 * and TUN sections. The advanced dialog hands log level and LAN choices back at once, while its
 * sections arrive when it saves. Opening the directory and logging out are coroutines that may
 * outlast the controller, so they test a QPointer after each wait before touching a member.
 */
#include "settings_controller.h"

#include "advanced_settings_dialog.h"
#include "app/base/async.h"
#include "app/core/app_config_manager.h"
#include "app/core/app_logger.h"
#include "app/core/password_manager.h"
#include "app/core/path_manager.h"
#include "app/i18n/app_language.h"
#include "app/network/http_exception.h"
#include "app/platform/autostart_entry.h"
#include "app/routes/router.h"
#include "app/services/api_service.h"
#include "app/utils/directory_opener.h"
#include "app/widgets/app_dialogs.h"
#include "app/widgets/notification_service.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>

#include <QCoreApplication>
#include <stdexcept>

namespace
{
constexpr std::chrono::milliseconds kCopiedPathDuration { 2000 };

// An HttpException carries its own message as a QString, which is preferred to what(). The text
// goes to the log; the notifications use fixed, translated sentences instead.
QString errorText(const std::exception &error)
{
    if (const auto *http = dynamic_cast<const HttpException *>(&error)) {
        return http->message();
    }
    return QString::fromUtf8(error.what());
}

// A port text as a number, when it is a whole number from 1 to 65535.
std::optional<int> portOf(const QString &text)
{
    bool ok = false;
    const int port = text.toInt(&ok);
    // A failed parse and a number outside the range give the same empty result: "80.5" and "" do
    // not parse, while "65536" parses and is then refused.
    if (!ok || port < 1 || port > 65535) {
        return std::nullopt;
    }
    return port;
}

QString portText(const std::optional<int> &port, const QString &absent)
{
    return port ? QString::number(*port) : absent;
}

void putOnClipboard(const QString &text)
{
    // Qt can return no clipboard, for instance while the application is shutting down; the text is
    // then dropped.
    if (QClipboard *clipboard = QGuiApplication::clipboard()) {
        clipboard->setText(text);
    }
}
} // namespace

// The services struct is copied, but all except the language pointer are references, so the
// objects behind them must outlive the controller.
SettingsController::SettingsController(SettingsServices services, QObject *parent)
    : RouteController(services.notifications, parent)
    , m_services(services)
{
    // The language service is optional. When it is there, its change signal is passed on as
    // languageChanged, which makes the views read languageNames and languageIndex again.
    if (m_services.language) {
        connect(m_services.language, &AppLanguage::changed, this, &SettingsController::languageChanged);
    }
}

QStringList SettingsController::languageNames() const
{
    QStringList names;
    for (const QString &language : AppLanguage::choices()) {
        names.append(AppLanguage::nativeName(language));
    }
    return names;
}

int SettingsController::languageIndex() const
{
    // The result is a position in AppLanguage::choices(), the same list languageNames walks, so
    // the two stay in step. It is -1 when the stored choice is not in that list, and 0 when there
    // is no language service.
    return m_services.language ? int(AppLanguage::choices().indexOf(m_services.language->choice())) : 0;
}

void SettingsController::chooseLanguage(int index)
{
    const QStringList choices = AppLanguage::choices();
    // The index comes from a view, so it is checked before at() is used, which must not be given a
    // position outside the list. A selector with nothing selected may well send -1.
    if (!m_services.language || index < 0 || index >= choices.size()) {
        return;
    }
    m_services.logger.info(QStringLiteral("界面语言: %1").arg(choices.at(index)));
    m_services.language->choose(choices.at(index));
}

SettingsController::~SettingsController()
{
    // Covers a controller destroyed without having been closed. Inside a destructor the virtual
    // call resolves to this class's onClose, and m_closed keeps the clean-up from running twice.
    if (!m_closed) {
        onClose();
    }
}

void SettingsController::onClose()
{
    if (m_closed) {
        return;
    }
    m_closed = true;
    // An open dialog goes with the screen; its unsaved edits are dropped.
    if (m_advancedDialog) {
        // Deletes at once, unlike closeAdvancedSettings, which defers. The QPointer becomes null
        // by itself, and no advancedDialogChanged is sent because the screen is ending too.
        delete m_advancedDialog.data();
    }
}

QString SettingsController::basePath() const { return m_services.paths.basePath(); }

void SettingsController::setMixedPortText(const QString &text)
{
    // The text is kept as typed, even when it is no port, so the field can show unfinished input.
    // parsedPorts judges it at the time of saving.
    setText(m_mixedPortText, text, &SettingsController::mixedPortTextChanged);
}

void SettingsController::setHttpPortText(const QString &text)
{
    setText(m_httpPortText, text, &SettingsController::httpPortTextChanged);
}

void SettingsController::setSocksPortText(const QString &text)
{
    setText(m_socksPortText, text, &SettingsController::socksPortTextChanged);
}

void SettingsController::setLogLevel(const QString &level)
{
    setText(m_logLevel, level.isEmpty() ? QStringLiteral("info") : level, &SettingsController::logLevelChanged);
}

void SettingsController::setAllowLan(bool allow) { setFlag(m_allowLan, allow, &SettingsController::allowLanChanged); }

// ---- loading -------------------------------------------------------------------------------

void SettingsController::onFirstFrame()
{
    // The first frame may come after the screen was closed; nothing is loaded then.
    if (m_closed) {
        return;
    }
    // Each of these steps reads its own source and handles its own missing data, so one that finds
    // nothing does not stop the ones after it.
    loadSettings();
    checkHelperStatus();
    checkPasswordStatus();
    updateProxyAddresses();
    refreshStartWithSystem();
}

void SettingsController::refreshStartWithSystem()
{
    setFlag(m_startWithSystem, m_services.autostart.isEnabled(), &SettingsController::startWithSystemChanged);
}

void SettingsController::setStartWithSystem(bool enabled)
{
    // setEnabled returns the failure text, or nothing on success, so a filled optional is the
    // error branch. The detail goes to the log and the user sees the general sentence.
    if (const std::optional<QString> failure = m_services.autostart.setEnabled(enabled)) {
        m_services.logger.error(
            enabled ? QStringLiteral("设置开机自动启动失败") : QStringLiteral("取消开机自动启动失败"), *failure);
        notify(QCoreApplication::translate("SettingsController", "错误"),
            enabled ? QCoreApplication::translate("SettingsController", "无法设置开机自动启动")
                    : QCoreApplication::translate("SettingsController", "无法取消开机自动启动"));
    } else {
        m_services.logger.info(enabled ? QStringLiteral("已设置开机自动启动") : QStringLiteral("已取消开机自动启动"));
    }
    // The switch shows what the system has now, also after a failure.
    refreshStartWithSystem();
}

void SettingsController::loadSettings()
{
    AppLogger &logger = m_services.logger;
    logger.info(QStringLiteral("开始加载设置"));
    try {
        const AppConfigManager &manager = m_services.configManager;
        // Returning here leaves the fields as they are. On a new controller the port texts are
        // then empty, so a save is refused by parsedPorts instead of writing ports that were not
        // loaded.
        if (!manager.isInitialized()) {
            logger.warning(QStringLiteral("应用配置管理器未初始化，使用默认设置"));
            return;
        }
        const AppConfigModel &config = manager.config();
        // A port missing from the configuration is shown as its default. With just port 20000
        // stored, the three texts become "7892", "20000" and "7891", and the next successful save
        // writes all three.
        setMixedPortText(portText(config.mixedPort, kDefaultMixedPort));
        setHttpPortText(portText(config.port, kDefaultHttpPort));
        setSocksPortText(portText(config.socksPort, kDefaultSocksPort));
        setLogLevel(config.logLevel.value_or(QStringLiteral("info")));
        setAllowLan(config.allowLan.value_or(true));
        logger.info(QStringLiteral("设置加载完成"));
    } catch (const std::exception &error) {
        // Fields set before the exception keep their new values; the rest keep what they had.
        logger.error(QStringLiteral("加载设置失败"), errorText(error));
    }
}

void SettingsController::checkHelperStatus()
{
    // Nothing is installed beside the program on the platforms it runs on.
    setFlag(m_isHelperInstalled, false, &SettingsController::isHelperInstalledChanged);
    m_services.logger.info(QStringLiteral("Helper安装状态检查完成"));
}

void SettingsController::checkPasswordStatus()
{
    try {
        const bool set = m_services.passwords.hasPassword();
        setFlag(m_isPasswordSet, set, &SettingsController::isPasswordSetChanged);
        m_services.logger.info(
            QStringLiteral("密码状态检查完成：%1").arg(set ? QStringLiteral("已设置") : QStringLiteral("未设置")));
    } catch (const std::exception &error) {
        m_services.logger.error(QStringLiteral("检查密码状态失败"), errorText(error));
        // When the state cannot be read, the screen shows no password as set instead of keeping an
        // older answer.
        setFlag(m_isPasswordSet, false, &SettingsController::isPasswordSetChanged);
    }
}

void SettingsController::updateProxyAddresses()
{
    const AppConfigManager &manager = m_services.configManager;
    // The list keeps its earlier content in this case; it is not emptied.
    if (!manager.isInitialized()) {
        m_services.logger.info(QStringLiteral("AppConfigManager未初始化，无法更新代理地址"));
        return;
    }
    // The stored configuration is read, not the port texts, so unsaved edits and the defaults
    // filled in by loadSettings do not appear as addresses.
    const AppConfigModel &config = manager.config();
    QStringList addresses;
    if (config.mixedPort) {
        addresses.append(QStringLiteral("http 127.0.0.1:%1").arg(*config.mixedPort));
        addresses.append(QStringLiteral("socks 127.0.0.1:%1").arg(*config.mixedPort));
    } else {
        if (config.port) {
            addresses.append(QStringLiteral("http 127.0.0.1:%1").arg(*config.port));
        }
        if (config.socksPort) {
            addresses.append(QStringLiteral("socks 127.0.0.1:%1").arg(*config.socksPort));
        }
    }
    m_proxyAddresses.setStringList(addresses);
    m_services.logger.info(QStringLiteral("已更新代理地址列表: %1个地址").arg(addresses.size()));
}

// ---- saving --------------------------------------------------------------------------------

std::optional<SettingsController::Ports> SettingsController::parsedPorts() const
{
    const auto mixed = portOf(m_mixedPortText);
    const auto http = portOf(m_httpPortText);
    const auto socks = portOf(m_socksPortText);
    // All three must be valid or there is no result, so a save cannot write two good ports and
    // leave out a bad one.
    if (!mixed || !http || !socks) {
        return std::nullopt;
    }
    return Ports { *mixed, *http, *socks };
}

void SettingsController::notifyInvalidPorts()
{
    // kInvalidPortMessage holds the untranslated source text, marked for the translation tools in
    // the header. The lookup happens here, at the time of showing, so the message follows the
    // language in use.
    notify(QCoreApplication::translate("SettingsController", "错误"),
        QCoreApplication::translate("SettingsController", kInvalidPortMessage.toUtf8().constData()));
}

void SettingsController::saveSettings()
{
    // The ports are checked before anything is built, so invalid input costs a notification and
    // leaves the stored configuration alone.
    const auto ports = parsedPorts();
    if (!ports) {
        notifyInvalidPorts();
        return;
    }
    try {
        // dns and tun stay unset here; updateAdvancedConfig writes those sections in an update of
        // its own.
        PartialConfig changes;
        changes.mixedPort = ports->mixed;
        changes.port = ports->http;
        changes.socksPort = ports->socks;
        changes.logLevel = m_logLevel;
        changes.allowLan = m_allowLan;
        const bool saved = m_services.configManager.updatePartialConfig(changes);
        // A false result and an exception are told apart: the first is reported to the user alone,
        // the second is also logged with its text.
        if (saved) {
            notify(QCoreApplication::translate("SettingsController", "成功"),
                QCoreApplication::translate("SettingsController", "设置已保存"));
        } else {
            notify(QCoreApplication::translate("SettingsController", "错误"),
                QCoreApplication::translate("SettingsController", "保存设置失败"));
        }
    } catch (const std::exception &error) {
        m_services.logger.error(QStringLiteral("保存设置失败"), errorText(error));
        notify(QCoreApplication::translate("SettingsController", "错误"),
            QCoreApplication::translate("SettingsController", "保存设置时发生错误"));
    }
}

void SettingsController::updateAdvancedConfig(const Json &dns, const Json &tun)
{
    // Tested first so that this case gets its own message and not the general one for a failed
    // save.
    if (!m_services.configManager.isInitialized()) {
        notify(QCoreApplication::translate("SettingsController", "错误"),
            QCoreApplication::translate("SettingsController", "配置管理器未初始化"));
        return;
    }
    try {
        PartialConfig changes;
        changes.dns = dns;
        changes.tun = tun;
        const bool saved = m_services.configManager.updatePartialConfig(changes);
        if (saved) {
            notify(QCoreApplication::translate("SettingsController", "成功"),
                QCoreApplication::translate("SettingsController", "高级设置已保存"));
        } else {
            notify(QCoreApplication::translate("SettingsController", "错误"),
                QCoreApplication::translate("SettingsController", "保存高级设置失败"));
        }
    } catch (const std::exception &error) {
        m_services.logger.error(QStringLiteral("保存高级设置失败"), errorText(error));
        notify(QCoreApplication::translate("SettingsController", "错误"),
            QCoreApplication::translate("SettingsController", "保存高级设置时发生错误"));
    }
}

// ---- the advanced dialog -------------------------------------------------------------------

void SettingsController::openAdvancedSettings(int tab)
{
    if (m_closed) {
        return;
    }
    // There is one dialog at a time. Asking again moves the open one to the wanted tab and so
    // keeps its unsaved edits.
    if (m_advancedDialog) {
        m_advancedDialog->setTab(tab);
        return;
    }
    // The callbacks below hold this guarded pointer, so a choice made after the controller has
    // gone is ignored.
    QPointer self(this);
    auto *dialog = new AdvancedSettingsDialog(
        tab, m_logLevel, m_allowLan,
        [self](const QString &level) {
            if (self) {
                self->setLogLevel(level);
            }
        },
        [self](bool allow) {
            if (self) {
                self->setAllowLan(allow);
            }
        },
        *this, m_services.configManager, this);
    connect(dialog, &AdvancedSettingsDialog::closeRequested, this, &SettingsController::closeAdvancedSettings);
    // Stored before the signal, because views read advancedDialog() as soon as they receive it.
    m_advancedDialog = dialog;
    Q_EMIT advancedDialogChanged();
}

void SettingsController::closeAdvancedSettings()
{
    if (!m_advancedDialog) {
        return;
    }
    // The member is cleared and announced before the deletion is scheduled, so the views let go of
    // the dialog while it still exists. A new dialog can be opened before the old one is
    // destroyed.
    AdvancedSettingsDialog *dialog = m_advancedDialog;
    m_advancedDialog = nullptr;
    Q_EMIT advancedDialogChanged();
    // The save that asked for the close may still be on the stack.
    dialog->deleteLater();
}

// ---- clipboard and data directory -----------------------------------------------------------

void SettingsController::copyToClipboard(const QString &line)
{
    const QStringList parts = line.split(QLatin1Char(' '));
    if (parts.size() < 2) {
        return;
    }
    const QString &address = parts.at(1);
    putOnClipboard(address);
    notify(QCoreApplication::translate("SettingsController", "成功"),
        QCoreApplication::translate("SettingsController", "已复制到剪贴板: %1").arg(address));
    m_services.logger.info(QStringLiteral("已复制到剪贴板: %1").arg(address));
}

void SettingsController::copyBasePath()
{
    putOnClipboard(basePath());
    notify(QCoreApplication::translate("SettingsController", "已复制"),
        QCoreApplication::translate("SettingsController", "应用数据目录路径已复制到剪贴板"), {}, {},
        kCopiedPathDuration);
}

void SettingsController::openLogs() { m_services.router.push(Router::kLogs); }

void SettingsController::openConfigDirectory()
{
    async::startDetached(doOpenConfigDirectory(), QStringLiteral("打开应用数据目录失败"));
}

QCoro::Task<> SettingsController::doOpenConfigDirectory()
{
    // Tells after the wait whether the controller still exists; the coroutine runs detached and
    // does not keep it alive.
    QPointer self(this);
    // Bound to the services themselves before the wait, since m_services goes away with the
    // controller.
    AppLogger &logger = m_services.logger;
    DirectoryOpener &opener = m_services.directoryOpener;
    logger.info(QStringLiteral("尝试打开应用数据目录"));
    const QString path = basePath();
    bool failed = false;
    QString failure;
    try {
        // mkpath also creates missing parent directories, so a removed data directory can be
        // opened again.
        if (!QDir(path).exists()) {
            logger.warning(QStringLiteral("应用数据目录不存在，正在创建: %1").arg(path));
            QDir().mkpath(path);
        }
        logger.info(QStringLiteral("打开目录命令: %1").arg(opener.commandLine(path)));
        const int code = co_await opener.open(path);
        // The opener decides which exit codes count as success, because explorer can end with 1
        // after opening the folder.
        if (!opener.succeeded(code)) {
            // Turns a bad exit code into an exception, so that it takes the same way as a program
            // that could not be started.
            throw std::runtime_error(QStringLiteral("命令执行失败，退出码: %1").arg(code).toStdString());
        }
        logger.info(QStringLiteral("成功打开应用数据目录: %1").arg(path));
        // notify is a member call and needs the controller; the log line above uses the local
        // reference and does not.
        if (self) {
            notify(QCoreApplication::translate("SettingsController", "成功"),
                QCoreApplication::translate("SettingsController", "已打开应用数据目录"));
        }
    } catch (const std::exception &error) {
        failed = true;
        failure = errorText(error);
    }
    // The order matters: self is tested before m_closed, which is a member and may be read only
    // while the controller exists.
    if (!failed || !self || m_closed) {
        co_return;
    }
    logger.error(QStringLiteral("打开应用数据目录失败"), failure);
    // The path is handed over with the dialog, so the user can open the directory by hand.
    m_manualPathDialog = ShownPathDialog { true, path };
    Q_EMIT manualPathDialogChanged();
}

void SettingsController::closeManualPathDialog()
{
    // Closing a closed dialog sends no signal.
    if (m_manualPathDialog.isEmpty()) {
        return;
    }
    m_manualPathDialog = {};
    Q_EMIT manualPathDialogChanged();
}

void SettingsController::copyManualPath()
{
    // Taken before closeManualPathDialog, which resets the stored path. With no dialog open, the
    // data directory's path is copied instead.
    const QString path = m_manualPathDialog.open ? m_manualPathDialog.path : basePath();
    putOnClipboard(path);
    closeManualPathDialog();
    notify(QCoreApplication::translate("SettingsController", "已复制"),
        QCoreApplication::translate("SettingsController", "应用数据目录路径已复制到剪贴板"));
}

// ---- logout --------------------------------------------------------------------------------

void SettingsController::logout() { async::startDetached(doLogout(), QStringLiteral("登出失败")); }

QCoro::Task<> SettingsController::doLogout()
{
    QPointer self(this);
    // Everything the logout needs outlives the controller, which ends with the home route.
    SettingsServices services = m_services;
    QString cancelText = QCoreApplication::translate("SettingsController", "取消");
    QString confirmText = QCoreApplication::translate("SettingsController", "确认");
    QString message = QCoreApplication::translate("SettingsController", "确定要退出登录吗？");
    QString title = QCoreApplication::translate("SettingsController", "确认退出");
    // Handed over for both action parameters; the answer is read from the returned choice.
    AppDialogs::Action none;
    const AppDialogs::Choice choice
        = co_await services.dialogs.showConfirmation(cancelText, confirmText, message, none, none, title);
    // The controller may have ended while the question was open. Any answer but a confirmation
    // leaves the account as it is.
    if (!self || choice != AppDialogs::Choice::confirmed) {
        co_return;
    }
    setFlag(m_loggingOut, true, &SettingsController::loggingOutChanged);
    bool result = false;
    bool failed = false;
    QString failure;
    try {
        // Three outcomes are possible: true, false and an exception. Each of them goes on to the
        // local clean-up below, so a server that cannot be reached does not keep the user signed
        // in here.
        result = co_await services.api.logout();
    } catch (const std::exception &error) {
        failed = true;
        failure = errorText(error);
    }
    // From this wait on the controller may be gone, so members are reached through self and the
    // remaining steps use the local copy of the services.
    if (self) {
        self->setFlag(self->m_loggingOut, false, &SettingsController::loggingOutChanged);
    }
    if (!failed) {
        if (result) {
            services.logger.info(QStringLiteral("用户成功登出"));
        } else {
            services.logger.error(QStringLiteral("登出返回结果不符合预期，但仍会清除本地登录状态"));
        }
    } else {
        services.logger.error(QStringLiteral("登出过程中发生错误"), failure);
        // Built and shown through the service directly, because notify is a member and the
        // controller may no longer exist.
        NotificationService::Notification notice;
        notice.title = QCoreApplication::translate("SettingsController", "提示");
        notice.message = QCoreApplication::translate("SettingsController", "登出过程中发生错误，但仍会退出登录");
        services.notifications.show(std::move(notice));
    }
    // The node list and the login data are cleared before the route changes, so the login screen
    // starts from a signed-out configuration.
    services.configManager.clearNodeList();
    services.configManager.clearLoginInfo();
    // Leaving the home route ends this controller.
    services.router.replaceAll(Router::kLogin);
}
