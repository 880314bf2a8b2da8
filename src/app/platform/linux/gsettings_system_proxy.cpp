#include "gsettings_system_proxy.h"

#include "app/core/async.h"
#include "linux/gnome_proxy_settings.h"

#include <QCoroProcess>
#include <QProcess>

GSettingsSystemProxy::GSettingsSystemProxy(std::chrono::milliseconds commandTimeout)
    : m_timeout(commandTimeout)
{
}

void GSettingsSystemProxy::enable(std::int32_t port, Done done)
{
    std::vector<Check> checks;
    for (const auto &check : hostassist::gnome::enabledChecks(port)) {
        checks.push_back({ check.command, check.expected });
    }
    async::startDetached(applyAndVerify(hostassist::gnome::enableCommands(port), std::move(checks), std::move(done)),
        QStringLiteral("设置系统代理失败"));
}

void GSettingsSystemProxy::disable(Done done)
{
    std::vector<Check> checks;
    for (const auto &check : hostassist::gnome::disabledChecks()) {
        checks.push_back({ check.command, check.expected });
    }
    async::startDetached(applyAndVerify(hostassist::gnome::disableCommands(), std::move(checks), std::move(done)),
        QStringLiteral("清除系统代理失败"));
}

void GSettingsSystemProxy::pointsAt(std::int32_t port, ReadDone done)
{
    // The same read-back as after enabling, with nothing written first.
    std::vector<Check> checks;
    for (const auto &check : hostassist::gnome::enabledChecks(port)) {
        checks.push_back({ check.command, check.expected });
    }
    async::startDetached(read(std::move(checks), std::move(done)), QStringLiteral("读取系统代理失败"));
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
