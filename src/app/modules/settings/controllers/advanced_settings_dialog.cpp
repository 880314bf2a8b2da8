/*
 * Turns the DNS and TUN sections of the stored configuration into editable dialog state and back
 * into JSON. The constructor fills the fields once through loadFrom, the setters change them while
 * the dialog is open, and save builds both sections from them and passes these to the settings
 * controller. Lists are held as comma-joined text in between, so joinedList and splitList have to
 * agree on the separator. Log level and LAN choices bypass save and go straight to the callbacks.
 */
#include "advanced_settings_dialog.h"

#include "app/core/app_config_manager.h"
#include "app/routes/route_controller.h"
#include "settings_controller.h"

#include <QStringList>

#include <QCoreApplication>
#include <algorithm>

namespace
{
// Dark amber on light amber: a warning that does not read as an error.
const QString kWarningBackground = QStringLiteral("#FFECB3");
const QString kWarningText = QStringLiteral("#FF6F00");
constexpr std::chrono::milliseconds kWarningDuration { 5000 };

// Missing keys, JSON nulls and sections that are not objects all come back as nullptr, so the
// readers below need one check. The pointer refers into `section` and is good only while that
// lives unchanged.
const Json *entry(const Json &section, const char *key)
{
    if (!section.is_object()) {
        return nullptr;
    }
    const auto it = section.find(key);
    return it == section.end() || it->is_null() ? nullptr : &*it;
}

// A value of the wrong type counts as absent: with "enable": "false", a string, the result is
// `absent`, not false.
bool boolAt(const Json &section, const char *key, bool absent)
{
    const Json *value = entry(section, key);
    return value && value->is_boolean() ? value->get<bool>() : absent;
}

QString textAt(const Json &section, const char *key, const QString &absent)
{
    const Json *value = entry(section, key);
    return value && value->is_string() ? QString::fromStdString(value->get<std::string>()) : absent;
}

// The list joined with ","; empty when the entry is not a non-empty list.
QString joinedList(const Json &section, const char *key)
{
    const Json *value = entry(section, key);
    if (!value || !value->is_array() || value->empty()) {
        return {};
    }
    QStringList parts;
    for (const auto &item : *value) {
        parts.append(
            item.is_string() ? QString::fromStdString(item.get<std::string>()) : QString::fromStdString(item.dump()));
    }
    return parts.join(QLatin1Char(','));
}

Json toJsonList(const QStringList &list)
{
    // Starting from an explicit array makes an empty list come out as [] rather than null.
    Json array = Json::array();
    for (const auto &item : list) {
        array.push_back(item.toStdString());
    }
    return array;
}
} // namespace

// The controller is held by reference and must outlive the dialog; the configuration manager is
// read only during construction. A tab outside 0 to 2 is pulled to the nearest end.
AdvancedSettingsDialog::AdvancedSettingsDialog(int tab, QString logLevel, bool allowLan, LogLevelAction onLogLevel,
    LanAction onLan, SettingsController &controller, const AppConfigManager &configManager, QObject *parent)
    : QObject(parent)
    , m_controller(controller)
    , m_onLogLevel(std::move(onLogLevel))
    , m_onLan(std::move(onLan))
    , m_openedLogLevel(std::move(logLevel))
    , m_openedAllowLan(allowLan)
    , m_tab(std::clamp(tab, 0, 2))
{
    loadFrom(configManager);
}

// Writes the members directly, without change signals, which is enough because it runs inside the
// constructor, before anything can be connected.
void AdvancedSettingsDialog::loadFrom(const AppConfigManager &configManager)
{
    // Stays false when the configuration is not initialised, the TUN section is missing or its
    // exclude list is empty; all three then get the default text below.
    bool excludeFromConfig = false;
    if (configManager.isInitialized()) {
        const AppConfigModel &config = configManager.config();
        if (config.dns && !config.dns->is_null()) {
            const Json &dns = *config.dns;
            m_dnsEnabled = boolAt(dns, "enable", true);
            m_enhancedMode = textAt(dns, "enhanced-mode", QStringLiteral("fake-ip"));
            const QString servers = joinedList(dns, "nameserver");
            m_dnsServersText = servers.isEmpty() ? kDefaultNameservers.join(QLatin1Char(',')) : servers;
        }
        if (!config.tun || config.tun->is_null()) {
            m_tunStack = kRecommendedStack;
        } else {
            const Json &tun = *config.tun;
            m_tunEnabled = boolAt(tun, "enable", false);
            m_autoRoute = boolAt(tun, "auto-route", true);
            m_autoDetectInterface = boolAt(tun, "auto-detect-interface", true);
            m_tunStack = textAt(tun, "stack", kRecommendedStack);
            const QString exclude = joinedList(tun, "inet4-route-exclude-address");
            if (!exclude.isEmpty()) {
                m_excludeAddressText = exclude;
                excludeFromConfig = true;
            }
        }
    } else {
        m_tunStack = kRecommendedStack;
    }
    if (!excludeFromConfig) {
        m_excludeAddressText = kDefaultExcludeText;
    }
}

void AdvancedSettingsDialog::setTab(int tab)
{
    // Clamped before the comparison, so asking for tab 7 while on tab 2 changes nothing and emits
    // nothing.
    tab = std::clamp(tab, 0, 2);
    if (m_tab == tab) {
        return;
    }
    m_tab = tab;
    Q_EMIT tabChanged();
}

void AdvancedSettingsDialog::setDnsEnabled(bool value)
{
    assignProperty(this, m_dnsEnabled, value, &AdvancedSettingsDialog::dnsEnabledChanged);
}

void AdvancedSettingsDialog::setEnhancedMode(const QString &mode)
{
    if (!mode.isEmpty()) {
        assignProperty(this, m_enhancedMode, mode, &AdvancedSettingsDialog::enhancedModeChanged);
    }
}

void AdvancedSettingsDialog::setTunEnabled(bool value)
{
    assignProperty(this, m_tunEnabled, value, &AdvancedSettingsDialog::tunEnabledChanged);
}
void AdvancedSettingsDialog::setAutoRoute(bool value)
{
    assignProperty(this, m_autoRoute, value, &AdvancedSettingsDialog::autoRouteChanged);
}

void AdvancedSettingsDialog::setAutoDetectInterface(bool value)
{
    assignProperty(this, m_autoDetectInterface, value, &AdvancedSettingsDialog::autoDetectInterfaceChanged);
}

void AdvancedSettingsDialog::setTunStack(const QString &stack)
{
    // An empty choice keeps the current stack, so save cannot write an empty "stack".
    if (!stack.isEmpty()) {
        assignProperty(this, m_tunStack, stack, &AdvancedSettingsDialog::tunStackChanged);
    }
}

void AdvancedSettingsDialog::setDnsServersText(const QString &text)
{
    assignProperty(this, m_dnsServersText, text, &AdvancedSettingsDialog::dnsServersTextChanged);
}

void AdvancedSettingsDialog::setExcludeAddressText(const QString &text)
{
    assignProperty(this, m_excludeAddressText, text, &AdvancedSettingsDialog::excludeAddressTextChanged);
}

// Takes effect through the callback at once and leaves openedLogLevel as it was. An empty level is
// passed on as "info".
void AdvancedSettingsDialog::chooseLogLevel(const QString &level)
{
    if (m_onLogLevel) {
        m_onLogLevel(level.isEmpty() ? QStringLiteral("info") : level);
    }
}

void AdvancedSettingsDialog::chooseAllowLan(bool allow)
{
    if (m_onLan) {
        m_onLan(allow);
    }
}

QStringList AdvancedSettingsDialog::splitList(const QString &text, const QStringList &fallback)
{
    QStringList entries;
    for (const auto &part : text.split(QLatin1Char(','))) {
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty()) {
            entries.append(trimmed);
        }
    }
    return entries.isEmpty() ? fallback : entries;
}

Json AdvancedSettingsDialog::dnsSection() const
{
    Json dns = Json::object();
    dns["enable"] = m_dnsEnabled;
    dns["enhanced-mode"] = m_enhancedMode.toStdString();
    // Fixed: loadFrom does not read "listen", so a different value in the configuration does not
    // carry over into this section.
    dns["listen"] = "0.0.0.0:53";
    dns["nameserver"] = toJsonList(splitList(m_dnsServersText, kDefaultNameservers));
    return dns;
}

Json AdvancedSettingsDialog::tunSection() const
{
    Json tun = Json::object();
    tun["enable"] = m_tunEnabled;
    tun["stack"] = m_tunStack.toStdString();
    tun["auto-route"] = m_autoRoute;
    tun["auto-detect-interface"] = m_autoDetectInterface;
    // Clearing the text does not write an empty list; the default ranges are written instead.
    tun["inet4-route-exclude-address"] = toJsonList(splitList(m_excludeAddressText, kDefaultExcludeAddresses));
    return tun;
}

bool AdvancedSettingsDialog::save()
{
    // The ports are checked before anything is handed over, so a refused save leaves the
    // configuration untouched and the edits in place.
    if (!m_controller.parsedPorts()) {
        m_controller.notifyInvalidPorts();
        return false;
    }
    // The program's home platform is Windows, where the system stack is the one known to
    // misbehave; the choice is the user's all the same.
    if (m_tunEnabled && m_tunStack != kRecommendedStack) {
        m_controller.notify(QCoreApplication::translate("AdvancedSettingsDialog", "提示"),
            QCoreApplication::translate(
                "AdvancedSettingsDialog", "您选择的TUN栈(%1)不是windows系统的推荐设置(gvisor)，可能影响性能")
                .arg(m_tunStack),
            kWarningBackground, kWarningText, kWarningDuration);
    }
    // Both sections go to the controller before saveSettings is called, and the close request
    // comes last, once both calls have returned.
    m_controller.updateAdvancedConfig(dnsSection(), tunSection());
    m_controller.saveSettings();
    Q_EMIT closeRequested();
    return true;
}
