#include "gsettings_system_proxy.h"

#include "app/base/async.h"

#include <QCoroProcess>
#include <QProcess>

#include <algorithm>

GSettingsSystemProxy::GSettingsSystemProxy(std::chrono::milliseconds commandTimeout)
    : m_timeout(commandTimeout)
{
}

void GSettingsSystemProxy::enable(std::int32_t port, Done done)
{
    async::startDetached(applyAndVerify(hostassist::gnome::enableCommands(port), hostassist::gnome::enabledChecks(port),
                             std::move(done)),
        QStringLiteral("设置系统代理失败"));
}

void GSettingsSystemProxy::disable(Done done)
{
    async::startDetached(
        applyAndVerify(hostassist::gnome::disableCommands(), hostassist::gnome::disabledChecks(), std::move(done)),
        QStringLiteral("清除系统代理失败"));
}

void GSettingsSystemProxy::pointsAt(std::int32_t port, ReadDone done)
{
    // The same read-back as after enabling, with nothing written first.
    async::startDetached(
        read(hostassist::gnome::enabledChecks(port), std::move(done)), QStringLiteral("读取系统代理失败"));
}

void GSettingsSystemProxy::userSettings(SettingsDone done)
{
    async::startDetached(readUserSettings(std::move(done)), QStringLiteral("读取系统代理失败"));
}

void GSettingsSystemProxy::restore(engine::EncodableMap previous, std::vector<std::int32_t> ownPorts, Done done)
{
    hostassist::gnome::Values values;
    for (const auto &[name, value] : previous) {
        const std::string *key = name.getIf<std::string>();
        const std::string *text = value.getIf<std::string>();
        if (key && text) {
            values[*key] = *text;
        }
    }
    const bool ours = std::any_of(ownPorts.begin(), ownPorts.end(),
        [&values](std::int32_t port) { return hostassist::gnome::pointsAtLoopback(values, port); });
    std::optional<hostassist::gnome::Restore> restore = hostassist::gnome::restoreOf(values);
    if (!restore || ours) {
        disable(std::move(done));
        return;
    }
    async::startDetached(restoreOrSwitchOff(std::move(*restore), std::move(done)), QStringLiteral("清除系统代理失败"));
}

QCoro::Task<> GSettingsSystemProxy::readUserSettings(SettingsDone done)
{
    // All or nothing: a setting read in part could not be put back as it was.
    std::optional<engine::EncodableMap> settings = engine::EncodableMap();
    try {
        for (auto &setting : hostassist::gnome::userSettingQueries()) {
            const std::optional<std::string> output = co_await run(std::move(setting.query));
            if (!output) {
                settings.reset();
                break;
            }
            settings->emplace(setting.name, hostassist::gnome::trimmed(*output));
        }
    } catch (...) {
        settings.reset();
    }
    done(std::move(settings));
}

QCoro::Task<> GSettingsSystemProxy::restoreOrSwitchOff(hostassist::gnome::Restore restore, Done done)
{
    bool applied = false;
    try {
        applied = co_await applyAndVerifySteps(std::move(restore.commands), std::move(restore.checks));
        if (!applied) {
            // What does not stay written is not left half done: off, as without a previous setting.
            applied = co_await applyAndVerifySteps(
                hostassist::gnome::disableCommands(), hostassist::gnome::disabledChecks());
        }
    } catch (...) {
        applied = false;
    }
    done(applied);
}

QCoro::Task<> GSettingsSystemProxy::read(std::vector<Check> checks, ReadDone done)
{
    // The first value that differs settles it; a `gsettings` that fails or does not finish
    // in time leaves it open.
    Reading reading = Reading::pointsAt;
    try {
        for (auto &check : checks) {
            const std::optional<std::string> output = co_await run(check.command);
            if (!output) {
                reading = Reading::unknown;
                break;
            }
            if (hostassist::gnome::trimmed(*output) != check.expected) {
                reading = Reading::elsewhere;
                break;
            }
        }
    } catch (...) {
        reading = Reading::unknown;
    }
    done(reading);
}

QCoro::Task<> GSettingsSystemProxy::applyAndVerify(
    std::vector<std::vector<std::string>> commands, std::vector<Check> checks, Done done)
{
    bool applied = false;
    try {
        applied = co_await applyAndVerifySteps(std::move(commands), std::move(checks));
    } catch (...) {
        applied = false; // answered below all the same, so the caller never waits in vain
    }
    done(applied);
}

QCoro::Task<bool> GSettingsSystemProxy::applyAndVerifySteps(
    std::vector<std::vector<std::string>> commands, std::vector<Check> checks)
{
    // In order, stopping at the first failure: the mode is written last, so a proxy that
    // could not be pointed at the port is never switched on.
    for (auto &command : commands) {
        const std::optional<std::string> done = co_await run(std::move(command));
        if (!done) {
            co_return false;
        }
    }
    for (auto &check : checks) {
        const std::optional<std::string> output = co_await run(check.command);
        if (!output || hostassist::gnome::trimmed(*output) != check.expected) {
            co_return false;
        }
    }
    co_return true;
}

QCoro::Task<std::optional<std::string>> GSettingsSystemProxy::run(std::vector<std::string> command)
{
    QProcess process;
    QStringList arguments;
    for (std::size_t i = 1; i < command.size(); ++i) {
        arguments << QString::fromStdString(command[i]);
    }
    process.setProcessChannelMode(QProcess::SeparateChannels);
    auto wrapped = qCoro(process);
    // Awaited into locals: g++ 12 miscompiles co_await inside a condition.
    const bool started
        = co_await wrapped.start(QString::fromStdString(command.front()), arguments, QIODevice::ReadOnly, m_timeout);
    if (!started) {
        co_return std::nullopt;
    }
    const bool finished = co_await wrapped.waitForFinished(m_timeout);
    if (!finished) {
        process.kill();
        co_await wrapped.waitForFinished(m_timeout);
        co_return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        co_return std::nullopt;
    }
    co_return process.readAllStandardOutput().toStdString();
}
