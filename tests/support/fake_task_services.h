/*
 * Test doubles for the service ports that tasks call, wired together in FakeTaskWorld. A test sets
 * the public fields, hands the result of services() to the code under test, then reads the CallLog
 * and the recorded arguments. The core, channel and proxy fakes write to one shared log, so the
 * order of calls across them can be checked. Their Task methods finish without waiting for
 * anything, and a scripted error reaches the caller when the task is awaited.
 */
#pragma once

#include "app/core/app_config_manager.h"
#include "app/core/app_logger.h"
#include "app/core/path_manager.h"
#include "app/core/service_tasks/types/task_services.h"
#include "app/utils/shared_preferences_util.h"
#include "manual_clock.h"

#include <QTemporaryDir>

#include <deque>
#include <stdexcept>
#include <vector>

// Scripted stand-ins for the services the tasks drive. Every call is recorded with the
// manual clock's time, so tests can check order and waits without sleeping.
struct CallLog {
    struct Call {
        QString name;
        QDateTime at;
    };
    explicit CallLog(Clock &clock)
        : clock(clock)
    {
    }
    // The time is read at the moment of the call. Two calls with no advance between them carry
    // equal times; an advance of 5 s between them puts them 5 s apart.
    void add(const QString &name) { calls.push_back({ name, clock.now() }); }
    [[nodiscard]] std::vector<QString> names() const
    {
        std::vector<QString> out;
        for (const auto &call : calls) {
            out.push_back(call.name);
        }
        return out;
    }
    // Keeps call order, so the difference between neighbouring entries is the wait between two
    // calls of that name. An unknown name gives an empty list, and so a count of 0.
    [[nodiscard]] std::vector<QDateTime> times(const QString &name) const
    {
        std::vector<QDateTime> out;
        for (const auto &call : calls) {
            if (call.name == name) {
                out.push_back(call.at);
            }
        }
        return out;
    }
    [[nodiscard]] int count(const QString &name) const { return static_cast<int>(times(name).size()); }

    // Held by reference: the clock must outlive the log.
    Clock &clock;
    std::vector<Call> calls;
};

// A scripted outcome: true, false, or an error with this text.
struct Outcome {
    bool value = true;
    std::optional<QString> error;
    static Outcome ok() { return { true, std::nullopt }; }
    static Outcome no() { return { false, std::nullopt }; }
    static Outcome raise(const char *text) { return { false, QString::fromUtf8(text) }; }
    bool get() const
    {
        // The error wins over the value, so the false that raise stores is never returned. An
        // empty text still throws, because only the presence of the optional is tested.
        if (error) {
            throw std::runtime_error(error->toStdString());
        }
        return value;
    }
};

class FakeCoreManager final : public CoreManagerPort
{
public:
    explicit FakeCoreManager(CallLog &log)
        : m_log(log)
    {
    }

    // Answers that change from one attempt to the next. With { no(), ok() } the first call gives
    // false, the second true, and later ones true as well, because an empty queue means success.
    std::deque<Outcome> updateConfigOutcomes;
    std::deque<Outcome> restartOutcomes;
    // Unlike the queues, a single outcome is not used up: it repeats until the test sets another.
    Outcome start = Outcome::ok();
    Outcome stop = Outcome::ok();
    Outcome switchOutcome = Outcome::ok();
    Outcome reset = Outcome::ok();
    bool available = true;
    bool running = true;
    bool admin = false;
    Outcome elevate = Outcome::no();
    Json status = Json { { "ports", { { "mixed", 10090 }, { "http", 0 } } } };
    QString lastError = QStringLiteral("core said no");
    std::vector<QString> switchedModes;
    std::vector<bool> tunModes;

    QCoro::Task<bool> updateConfig(bool, bool) override
    {
        co_return next(QStringLiteral("updateConfig"), updateConfigOutcomes);
    }
    QCoro::Task<bool> isServiceAvailable() override
    {
        m_log.add(QStringLiteral("isServiceAvailable"));
        co_return available;
    }
    QCoro::Task<> initialize() override
    {
        m_log.add(QStringLiteral("initialize"));
        co_return;
    }
    QCoro::Task<bool> startClash() override { co_return once(QStringLiteral("startClash"), start); }
    QCoro::Task<bool> stopClash() override { co_return once(QStringLiteral("stopClash"), stop); }
    QCoro::Task<bool> restartClash(bool) override { co_return next(QStringLiteral("restartClash"), restartOutcomes); }
    QCoro::Task<bool> switchMode(QString mode, bool) override
    {
        // Stored before the outcome is read, so a switch scripted to fail still leaves its mode
        // here.
        switchedModes.push_back(mode);
        co_return once(QStringLiteral("switchMode"), switchOutcome);
    }
    QCoro::Task<Json> getServiceStatusInfo() override
    {
        m_log.add(QStringLiteral("getServiceStatusInfo"));
        co_return status;
    }
    QCoro::Task<bool> resetTrafficStats() override { co_return once(QStringLiteral("resetTrafficStats"), reset); }
    QCoro::Task<bool> isRunning() override
    {
        m_log.add(QStringLiteral("isRunning"));
        co_return running;
    }
    // Leaves no entry in the log, so reading the message does not change a call sequence that a
    // test compares.
    [[nodiscard]] QString errorMessage() const override { return lastError; }
    void setTunMode(bool enabled) override
    {
        m_log.add(QStringLiteral("setTunMode"));
        tunModes.push_back(enabled);
    }
    QCoro::Task<bool> isRunningAsAdmin() override
    {
        m_log.add(QStringLiteral("isRunningAsAdmin"));
        co_return admin;
    }
    QCoro::Task<bool> runAsAdministrator() override { co_return once(QStringLiteral("runAsAdministrator"), elevate); }

private:
    bool once(const QString &name, const Outcome &outcome)
    {
        m_log.add(name);
        return outcome.get();
    }
    bool next(const QString &name, std::deque<Outcome> &outcomes)
    {
        // Logged before the outcome is read, so attempts that throw are counted too.
        m_log.add(name);
        if (outcomes.empty()) {
            return true;
        }
        // Copied because pop_front destroys the element. Popping before get means a throwing
        // outcome is used up as well, and a retry meets the next one.
        const Outcome outcome = outcomes.front();
        outcomes.pop_front();
        return outcome.get();
    }
    CallLog &m_log;
};

class FakeCoreChannel final : public CoreChannelPort
{
public:
    explicit FakeCoreChannel(CallLog &log)
        : m_log(log)
    {
    }
    QCoro::Task<> shutdown() override
    {
        m_log.add(QStringLiteral("channel.shutdown"));
        co_return;
    }
    QCoro::Task<bool> initialize() override
    {
        // The prefix tells this entry apart from the core's plain "initialize" in the shared log.
        m_log.add(QStringLiteral("channel.initialize"));
        co_return initializes;
    }

    // What "initialize" answers.
    bool initializes = true;

private:
    CallLog &m_log;
};

class FakeSystemProxy final : public SystemProxyPort
{
public:
    explicit FakeSystemProxy(CallLog &log)
        : m_log(log)
    {
    }
    Outcome set = Outcome::ok();
    Outcome clear = Outcome::ok();

    // The two numbers are not recorded; the log shows only that the call was made.
    QCoro::Task<bool> setSystemProxy(int, int) override
    {
        m_log.add(QStringLiteral("setSystemProxy"));
        co_return set.get();
    }
    QCoro::Task<bool> clearSystemProxy() override
    {
        m_log.add(QStringLiteral("clearSystemProxy"));
        co_return clear.get();
    }

private:
    CallLog &m_log;
};

class FakeAccount final : public AccountPort
{
public:
    std::variant<NodeModel, Json> answer = NodeModel {};
    std::optional<AuthRequestError> httpError;

    QCoro::Task<std::variant<NodeModel, Json>> fetchAuthUser() override
    {
        // Checked before the answer and left set, so each fetch throws a copy until the test
        // clears it. Fetches are not logged.
        if (httpError) {
            throw *httpError;
        }
        co_return answer;
    }
};

// One bundle of fakes plus a real configuration manager on temporary files.
struct FakeTaskWorld {
    // The body runs after all the members are built, so configManager receives paths before
    // initialize has run.
    FakeTaskWorld() { paths.initialize(); }
    TaskServices services()
    {
        return TaskServices { core, channel, systemProxy, account, configManager, clock, logger };
    }

    // Members are built in this order and destroyed in reverse, and later ones take earlier ones:
    // dir before paths, clock before logger and log, log before the fakes that write to it. Moving
    // one above something it uses would hand it an object not yet constructed. As the first
    // member, dir is removed last.
    QTemporaryDir dir;
    ManualClock clock;
    AppLogger logger { clock };
    PathManager paths { dir.path() };
    SharedPreferencesUtil preferences { dir.filePath(QStringLiteral("prefs.ini")),
        std::make_unique<OwnerOnlyFileProtector>(), logger };
    AppConfigManager configManager { paths, logger, preferences, clock };
    CallLog log { clock };
    FakeCoreManager core { log };
    FakeCoreChannel channel { log };
    FakeSystemProxy systemProxy { log };
    FakeAccount account;
};
