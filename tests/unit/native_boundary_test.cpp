// Code that throws on either side of the plug-in's C boundary: the caller gets an error answer
// (or, where nobody can be answered, the host reports the failure), nothing unwinds through a
// C function pointer, and the program goes on. Qt-free: the Windows cross-build runs the same
// file under Wine.
#include "engine/host.h"
#include "engine/method_channel.h"
#include "engine/plugin_registrar.h"
#include "host_assist_plugin.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace engine;

namespace
{
// What a throwing handler throws, and what its error answer should say about it.
struct Thrower {
    const char *name;
    std::function<void()> raise;
    // Only has to occur somewhere in the error message, which may say more.
    std::string text;
};

const std::vector<Thrower> &throwers()
{
    // 42 is not a std::exception and has no what(), so the second entry needs a catch for all
    // types and a fixed text.
    static const std::vector<Thrower> all {
        { "a std::exception", [] { throw std::runtime_error("disk on fire"); }, "disk on fire" },
        { "something else", [] { throw 42; }, "unknown exception" },
    };
    return all;
}

// Calls a method and returns the answer, or std::nullopt if none came before invokeMethod
// returned. The callback writes to a local variable by reference, so this helper suits only
// handlers that answer during the call; a later answer would write to a variable that is gone.
std::optional<MethodReply> invoke(BinaryMessenger &from, const std::string &channel, const std::string &method,
    std::function<void(const MethodReply &)> also = {})
{
    std::optional<MethodReply> answer;
    MethodChannel(from, channel)
        .invokeMethod(method, {}, std::make_unique<FunctionMethodResult>([&answer, also](const MethodReply &reply) {
            // Stored before `also` runs, so the answer is kept even if `also` throws.
            answer = reply;
            if (also) {
                also(reply);
            }
        }));
    return answer;
}

// The plug-in's registrar, handed out by an entry function that registers nothing itself.
PluginRegistrar *g_registrar = nullptr;

// A plain function pointer cannot capture the fixture, so the registrar travels through the global
// and SetUp picks it up.
void keepRegistrar(KelmarPluginRegistrar *handle) { g_registrar = PluginRegistrar::forHandle(handle); }

class CBoundary : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before the registration, so that a failure in the entry function would be recorded
        // too.
        m_host.setFailureReporter([this](const std::string &what) { m_reports.push_back(what); });
        m_host.registerPlugin(&keepRegistrar);
        ASSERT_NE(g_registrar, nullptr);
        m_plugin = g_registrar;
        // Cleared so that the null check of the next test cannot pass on a pointer left over from
        // a host that has been destroyed.
        g_registrar = nullptr;
    }

    // The two ends of the boundary: a call sent from one reaches the handler set on the other.
    BinaryMessenger &client() { return m_host.clientMessenger(); }
    BinaryMessenger &plugin() { return m_plugin->messenger(); }

    // The program still works: a plain call across the boundary is answered.
    void expectStillAnswering()
    {
        // The channel object is a temporary; its handler stays registered with the messenger after
        // it is gone.
        MethodChannel(plugin(), "still.here")
            .setMethodCallHandler(
                [](const MethodCall &, std::unique_ptr<MethodResult> result) { result->success(true); });
        const auto answer = invoke(client(), "still.here", "ping");
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->kind, MethodReply::Kind::success);
    }

    Host m_host;
    // Not deleted here, and used only while m_host lives.
    PluginRegistrar *m_plugin = nullptr;
    std::vector<std::string> m_reports;
};

// Where the throwing handler sits, and who calls it.
struct Side {
    const char *name;
    // Setting a handler again replaces the previous one, so the same channel serves all the
    // combinations.
    std::function<void(std::function<void()>)> install; // on the channel "boom"
    // The call has to come from the end opposite the handler: true sends it from plugin(), false
    // from client().
    bool calledByPlugin;
};

TEST_F(CBoundary, AHandlerThatThrowsAnswersAnErrorOnEitherSide)
{
    // The throw leaves the result unanswered, so the error answer has to come from the code that
    // called the handler.
    const auto methodHandler = [](BinaryMessenger &messenger, std::function<void()> raise) {
        MethodChannel(messenger, "boom")
            .setMethodCallHandler([raise](const MethodCall &, std::unique_ptr<MethodResult>) { raise(); });
    };
    // This handler sits below the method codec and sees only bytes, yet the caller still has to
    // get an error that its method channel can decode.
    const auto binaryHandler = [](BinaryMessenger &messenger, std::function<void()> raise) {
        messenger.setMessageHandler("boom", [raise](const std::uint8_t *, std::size_t, BinaryReply) { raise(); });
    };
    // The third row sets its handler through the host's own native messenger, not the plug-in's,
    // so that path has to catch exceptions as well.
    const std::vector<Side> sides {
        { "the plug-in's method handler", [&](auto raise) { methodHandler(plugin(), raise); }, false },
        { "the plug-in's binary handler", [&](auto raise) { binaryHandler(plugin(), raise); }, false },
        { "the program's native handler", [&](auto raise) { binaryHandler(m_host.nativeMessenger(), raise); }, false },
        { "the client's method handler", [&](auto raise) { methodHandler(client(), raise); }, true },
        { "the client's binary handler", [&](auto raise) { binaryHandler(client(), raise); }, true },
    };
    for (const Side &side : sides) {
        for (const Thrower &thrower : throwers()) {
            SCOPED_TRACE(std::string(side.name) + " throws " + thrower.name);
            side.install(thrower.raise);
            std::optional<MethodReply> answer;
            // An exception that got through to the caller would fail here, before the answer is
            // looked at.
            EXPECT_NO_THROW(answer = invoke(side.calledByPlugin ? plugin() : client(), "boom", "go"));
            ASSERT_TRUE(answer) << "the caller was left without an answer";
            EXPECT_EQ(answer->kind, MethodReply::Kind::error);
            EXPECT_EQ(answer->errorCode, "HANDLER_FAILED");
            // A missing message is read as an empty one, so it fails this check instead of
            // throwing inside the test.
            EXPECT_NE(answer->errorMessage.value_or("").find(thrower.text), std::string::npos)
                << answer->errorMessage.value_or("");
        }
    }
    // Ten failed calls (five sides, two throwers) have gone through the host by now; a new channel
    // must still work.
    expectStillAnswering();
}

TEST_F(CBoundary, AnAnswerGivenBeforeTheThrowStands)
{
    MethodChannel(plugin(), "early").setMethodCallHandler([](const MethodCall &, std::unique_ptr<MethodResult> result) {
        result->success(std::int32_t { 7 });
        throw std::runtime_error("after the answer");
    });
    int answers = 0;
    // Counts the replies: turning the throw into a second, error reply would make this 2, or
    // replace the 7 already delivered.
    const auto answer = invoke(client(), "early", "go", [&answers](const MethodReply &) { ++answers; });
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->kind, MethodReply::Kind::success);
    EXPECT_EQ(answer->value, EncodableValue(std::int32_t { 7 }));
    EXPECT_EQ(answers, 1);
}

TEST_F(CBoundary, AReplyHandlerThatThrowsStaysOnItsOwnSide)
{
    // The client's reply handler throws while the plug-in is answering: the plug-in's handler
    // runs to its end, the client's call returns, and the host reports the failure.
    bool pluginFinished = false;
    MethodChannel(plugin(), "answer")
        .setMethodCallHandler([&pluginFinished](const MethodCall &, std::unique_ptr<MethodResult> result) {
            // Runs the client's reply handler before it returns. If that handler's exception came
            // back through this call, the next line would never be reached.
            result->success();
            pluginFinished = true;
        });
    EXPECT_NO_THROW(invoke(client(), "answer", "go", [](const MethodReply &) { throw std::runtime_error("client"); }));
    EXPECT_TRUE(pluginFinished);
    // Exactly one: the failure is neither lost nor reported twice.
    ASSERT_EQ(m_reports.size(), 1u);
    EXPECT_NE(m_reports.front().find("client"), std::string::npos) << m_reports.front();

    // The plug-in's reply handler throws while the client is answering: ignored there.
    MethodChannel(client(), "events")
        .setMethodCallHandler([](const MethodCall &, std::unique_ptr<MethodResult> result) { result->success(); });
    // Throws an int, so catching std::exception alone would not be enough on this side.
    EXPECT_NO_THROW(invoke(plugin(), "events", "go", [](const MethodReply &) { throw 42; }));
    expectStillAnswering();
}

TEST(CBoundaryEntry, AnEntryFunctionThatThrowsIsReportedAndTheHostGoesOn)
{
    Host host;
    std::vector<std::string> reports;
    host.setFailureReporter([&reports](const std::string &what) { reports.push_back(what); });
    // A lambda without captures converts to the plain function pointer that registerPlugin takes.
    EXPECT_NO_THROW(host.registerPlugin([](KelmarPluginRegistrar *) { throw std::runtime_error("cannot start"); }));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports.front().find("cannot start"), std::string::npos) << reports.front();
    const auto answer = invoke(host.clientMessenger(), "hostassist", "isRunningAsAdmin");
    ASSERT_TRUE(answer);
    // The entry function threw before it set a handler, so the channel is simply unserved, which
    // is answered with notImplemented and not with an error.
    EXPECT_EQ(answer->kind, MethodReply::Kind::notImplemented);
}

// Every operation of the platform fails by throwing.
class ThrowingBackend final : public hostassist::Backend
{
public:
    bool isDialUpEnabled() override { fail("isDialUpEnabled"); }
    void startProxy(std::int32_t) override { fail("startProxy"); }
    void stopProxy() override { fail("stopProxy"); }
    bool isProxyEnabled() override { fail("isProxyEnabled"); }
    bool isProcessRunning(const std::string &) override { fail("isProcessRunning"); }
    void killProcess(const std::string &) override { fail("killProcess"); }
    void showConsole() override { fail("showConsole"); }
    void hideConsole() override { fail("hideConsole"); }
    std::optional<hostassist::ElevationError> relaunchElevated(void *) override { fail("relaunchElevated"); }
    void scheduleExitAfterRelaunch() override { fail("scheduleExitAfterRelaunch"); }
    bool isRunningAsAdmin() override { fail("isRunningAsAdmin"); }
    std::string platformVersion() override { fail("platformVersion"); }

private:
    // Because it is [[noreturn]], the overrides that return a value need no return statement. The
    // test looks for the word "failed" in the answers.
    [[noreturn]] static void fail(const std::string &operation) { throw std::runtime_error(operation + " failed"); }
};

void registerThrowingHostAssist(KelmarPluginRegistrar *handle)
{
    hostassist::HostAssistPlugin::RegisterWithRegistrar(
        PluginRegistrar::forHandle(handle), std::make_unique<ThrowingBackend>());
}

TEST(CBoundaryHostAssist, EveryMethodWhoseBackendThrowsAnswersAnErrorAndThePluginStays)
{
    Host host;
    host.registerPlugin(&registerThrowingHostAssist);
    // The arguments have to be valid: startProxy without an int32 port would be refused before the
    // backend is reached, and nothing would throw. Two names differ from the operation behind
    // them: runAsAdministrator reaches relaunchElevated, and getPlatformVersion reaches
    // platformVersion.
    const std::vector<std::pair<std::string, EncodableValue>> calls {
        { "isDialUpEnabled", {} },
        { "startProxy", EncodableMap { { "port", std::int32_t { 10090 } } } },
        { "stopProxy", {} },
        { "isProxyEnabled", {} },
        { "isProcessRunning", EncodableMap { { "processName", "a.exe" } } },
        { "killProcess", EncodableMap { { "processName", "a.exe" } } },
        { "showConsole", {} },
        { "hideConsole", {} },
        { "runAsAdministrator", {} },
        { "isRunningAsAdmin", {} },
        { "getPlatformVersion", {} },
    };
    for (const auto &[method, arguments] : calls) {
        std::optional<MethodReply> answer;
        EXPECT_NO_THROW(
            MethodChannel(host.clientMessenger(), "hostassist")
                .invokeMethod(method, arguments,
                    std::make_unique<FunctionMethodResult>([&answer](const MethodReply &r) { answer = r; })))
            << method;
        ASSERT_TRUE(answer) << method;
        EXPECT_EQ(answer->errorCode, "HANDLER_FAILED") << method;
        EXPECT_NE(answer->errorMessage.value_or("").find("failed"), std::string::npos) << method;
    }
    // An unknown name leads to no backend operation, so nothing throws and the answer is
    // notImplemented.
    const auto unknown = invoke(host.clientMessenger(), "hostassist", "reboot");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->kind, MethodReply::Kind::notImplemented);
}
} // namespace
