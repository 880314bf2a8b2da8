#pragma once

#include "app/platform/proxy_channel.h"
#include "linux/gnome_proxy_settings.h"

#include <QCoroTask>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// The system proxy here: GNOME's proxy settings, written and then read back with `gsettings`
// child processes on the event loop. A setting counts as applied only when a fresh
// `gsettings get` reports it, so a backend that silently drops writes answers false.
class GSettingsSystemProxy final : public SystemProxySetter
{
public:
    explicit GSettingsSystemProxy(std::chrono::milliseconds commandTimeout = std::chrono::seconds(5));

    void enable(std::int32_t port, Done done) override;
    void disable(Done done) override;
    void pointsAt(std::int32_t port, ReadDone done) override;
    // Mode, setup-script address and the HTTP and HTTPS host and port, as `gsettings` prints them.
    void userSettings(SettingsDone done) override;
    void restore(engine::EncodableMap previous, std::vector<std::int32_t> ownPorts, Done done) override;

private:
    using Check = hostassist::gnome::Check;

    QCoro::Task<> applyAndVerify(std::vector<std::vector<std::string>> commands, std::vector<Check> checks, Done done);
    QCoro::Task<bool> applyAndVerifySteps(std::vector<std::vector<std::string>> commands, std::vector<Check> checks);
    QCoro::Task<> read(std::vector<Check> checks, ReadDone done);
    QCoro::Task<> readUserSettings(SettingsDone done);
    QCoro::Task<> restoreOrSwitchOff(hostassist::gnome::Restore restore, Done done);
    // The standard output of a command that exited with 0; empty otherwise.
    QCoro::Task<std::optional<std::string>> run(std::vector<std::string> command);

    std::chrono::milliseconds m_timeout;
};
