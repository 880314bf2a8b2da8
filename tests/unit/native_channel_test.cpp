// The engine's host and method channels, and the hostassist handler reached through the
// plug-in C ABI and the real codec, with a backend that records what it was asked.
#include "engine/host.h"
#include "engine/method_channel.h"
#include "engine/plugin_registrar.h"
#include "host_assist_plugin.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace engine;

namespace
{
// Calls `method` on `channel` from the client side and returns the answer it got.
MethodReply call(
    Host &host, const std::string &channel, const std::string &method, const EncodableValue &arguments = {})
{
    std::optional<MethodReply> answer;
    MethodChannel(host.clientMessenger(), channel)
        .invokeMethod(method, arguments,
            std::make_unique<FunctionMethodResult>([&answer](const MethodReply &reply) { answer = reply; }));
    EXPECT_TRUE(answer.has_value()) << method << " was not answered synchronously";
    // With no answer the caller still gets a reply to compare, so its own checks fail in the
    // ordinary way instead of reading an empty optional.
    return answer.value_or(MethodReply::error("NO_ANSWER"));
}

TEST(EngineHost, RoutesCallsBetweenTheTwoSides)
{
    Host host;
    MethodChannel native(host.nativeMessenger(), "echo");
    // Sends back both the method name and the arguments, so "ping" with 7 must return the list of
    // "ping" and 7; that shows both survive encoding and decoding.
    native.setMethodCallHandler([](const MethodCall &call, std::unique_ptr<MethodResult> result) {
        result->success(EncodableList { EncodableValue(call.method), call.arguments });
    });
    const MethodReply reply = call(host, "echo", "ping", EncodableValue(std::int32_t { 7 }));
    ASSERT_EQ(reply.kind, MethodReply::Kind::success);
    EXPECT_TRUE(reply.value == EncodableValue(EncodableList { "ping", std::int32_t { 7 } }));

    // And the other way: native code calling a handler of the client.
    std::vector<std::string> heard;
    MethodChannel(host.clientMessenger(), "events")
        .setMethodCallHandler([&heard](const MethodCall &c, std::unique_ptr<MethodResult> result) {
            heard.push_back(c.method);
            result->success();
        });
    // No result object is passed, so nobody waits for an answer; the handler has still run by the
    // time this returns, which the next line relies on.
    MethodChannel(host.nativeMessenger(), "events").invokeMethod("shouldTerminate");
    EXPECT_EQ(heard, std::vector<std::string> { "shouldTerminate" });
}

TEST(EngineHost, AnswersNotImplementedWithoutAHandlerAndErrorsForBrokenCalls)
{
    Host host;
    EXPECT_EQ(call(host, "nobody", "anything").kind, MethodReply::Kind::notImplemented);

    MethodChannel(host.nativeMessenger(), "lazy")
        .setMethodCallHandler([](const MethodCall &, std::unique_ptr<MethodResult>) {
            // drops the result without answering
        });
    // The unanswered result is destroyed along with the handler's call, and that has to produce an
    // answer, or the caller would wait for ever.
    const MethodReply dropped = call(host, "lazy", "x");
    EXPECT_EQ(dropped.errorCode, "NO_REPLY");

    std::optional<MethodReply> answer;
    // Goes around the method codec with a single byte that is not a complete call. The channel
    // does have a handler, which would lead to NO_REPLY if it were entered, so MALFORMED_CALL
    // shows that decoding fails before the handler is called.
    host.clientMessenger().send("lazy", reinterpret_cast<const std::uint8_t *>("\x05"), 1,
        [&answer](
            const std::uint8_t *data, std::size_t size) { answer = *StandardCodec::decodeReply(data, size).value; });
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->errorCode, "MALFORMED_CALL");
}

TEST(EngineHost, AHandlerMayAnswerLaterButOnlyOnce)
{
    Host host;
    // Holds the result beyond the handler's return. While it exists the call stays open, so no
    // NO_REPLY error is sent.
    std::unique_ptr<MethodResult> kept;
    MethodChannel(host.nativeMessenger(), "slow")
        .setMethodCallHandler([&kept](const MethodCall &, std::unique_ptr<MethodResult> r) { kept = std::move(r); });
    int answers = 0;
    MethodChannel(host.clientMessenger(), "slow")
        .invokeMethod("go", {}, std::make_unique<FunctionMethodResult>([&answers](const MethodReply &) { ++answers; }));
    EXPECT_EQ(answers, 0);
    ASSERT_TRUE(kept);
    // Returns whether the answer was accepted: true for the first, false for the one after it,
    // which also must not reach the caller.
    EXPECT_TRUE(kept->success(true));
    EXPECT_FALSE(kept->error("LATE")) << "a second answer is refused";
    EXPECT_EQ(answers, 1);
}

// What the handler asked the platform for.
struct Calls {
    // One entry per backend call, in order, with the argument after a space, as in "startProxy
    // 10090".
    std::vector<std::string> log;
    // Set where a real backend would arrange the end of the process, so the test program keeps
    // running.
    bool exited = false;
    bool destroyed = false;
    // What relaunchElevated returns: empty means the relaunch went through, a value is the refusal
    // to pass on to the caller.
    std::optional<hostassist::ElevationError> elevation;
};

class RecordingBackend final : public hostassist::Backend
{
public:
    explicit RecordingBackend(Calls &calls)
        : m_calls(calls)
    {
    }
    ~RecordingBackend() override { m_calls.destroyed = true; }

    bool isDialUpEnabled() override { return record("isDialUpEnabled", true); }
    void startProxy(std::int32_t port) override { record("startProxy " + std::to_string(port)); }
    void stopProxy() override { record("stopProxy"); }
    bool isProxyEnabled() override { return record("isProxyEnabled", true); }
    bool isProcessRunning(const std::string &name) override
    {
        // The answer depends on the name, so a true result also shows that the name arrived
        // unchanged.
        return record("isProcessRunning " + name, name == "a.exe");
    }
    void killProcess(const std::string &name) override { record("killProcess " + name); }
    void showConsole() override { record("showConsole"); }
    void hideConsole() override { record("hideConsole"); }
    std::optional<hostassist::ElevationError> relaunchElevated(void *window) override
    {
        // Logs only whether a window was given; the pointer is never dereferenced.
        record(window ? "relaunchElevated window" : "relaunchElevated");
        return m_calls.elevation;
    }
    void scheduleExitAfterRelaunch() override
    {
        record("scheduleExitAfterRelaunch");
        m_calls.exited = true;
    }
    bool isRunningAsAdmin() override { return record("isRunningAsAdmin", false); }
    std::string platformVersion() override
    {
        record("platformVersion");
        return "Windows 10+";
    }

private:
    // Hands `answer` back, so an override can log its call and return a value in one expression.
    bool record(const std::string &what, bool answer = false)
    {
        m_calls.log.push_back(what);
        return answer;
    }
    // A reference to a log kept outside the backend, so it can still be read after the plug-in has
    // been destroyed. The Calls object has to outlive the backend.
    Calls &m_calls;
};

// The entry function receives only the registrar handle, so the fixture passes its Calls through
// this global.
Calls *g_calls = nullptr;

// An entry function like the library's, but with the recording backend.
void registerRecordingPlugin(KelmarPluginRegistrar *handle)
{
    PluginRegistrar *registrar = PluginRegistrar::forHandle(handle);
    hostassist::HostAssistPlugin::RegisterWithRegistrar(registrar, std::make_unique<RecordingBackend>(*g_calls));
}

class HostAssistHandler : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Has to come before registerPlugin, whose entry function dereferences the pointer.
        g_calls = &m_calls;
        m_host = std::make_unique<Host>();
        m_host->registerPlugin(&registerRecordingPlugin);
    }
    // The host is still alive at this point, but its backend holds a reference to m_calls and has
    // no more use for the pointer.
    void TearDown() override { g_calls = nullptr; }

    MethodReply hostassist(const std::string &method, const EncodableValue &arguments = {})
    {
        return call(*m_host, "hostassist", method, arguments);
    }

    // Has to be declared before m_host: members are destroyed in reverse order, and the backend's
    // destructor writes to m_calls when the host goes.
    Calls m_calls;
    std::unique_ptr<Host> m_host;
};

struct HandlerCase {
    const char *method;
    EncodableValue arguments;
    MethodReply::Kind kind;
    // Left null for methods that succeed without returning anything.
    EncodableValue value; // success value
    const char *errorCode; // error
    const char *backendCall; // what the backend saw, or "" for nothing
};

class HostAssistMethods : public HostAssistHandler, public ::testing::WithParamInterface<HandlerCase>
{
};

TEST_P(HostAssistMethods, AnswerAsTheChannelContractSays)
{
    const HandlerCase &c = GetParam();
    const MethodReply reply = hostassist(c.method, c.arguments);
    // ASSERT, because the value and the error fields below mean something only if the kind is
    // right; the error code is printed to show what came instead.
    ASSERT_EQ(reply.kind, c.kind) << reply.errorCode;
    if (c.kind == MethodReply::Kind::success) {
        EXPECT_TRUE(reply.value == c.value);
    } else if (c.kind == MethodReply::Kind::error) {
        EXPECT_EQ(reply.errorCode, c.errorCode);
        EXPECT_TRUE(reply.errorMessage.has_value());
    }
    if (*c.backendCall) {
        // Compares the whole log, so an extra backend call fails the case as much as a missing
        // one.
        EXPECT_EQ(m_calls.log, std::vector<std::string> { c.backendCall });
    } else {
        // Calls with an unknown name or refused arguments must not touch the platform at all.
        EXPECT_TRUE(m_calls.log.empty());
    }
}

// Builds an argument map with a single entry.
EncodableValue args(const char *key, EncodableValue value) { return EncodableMap { { key, std::move(value) } }; }

const auto kNotImplemented = MethodReply::Kind::notImplemented;
const auto kSuccess = MethodReply::Kind::success;
const auto kError = MethodReply::Kind::error;

// The port has to be an int32: the same 10090 as an int64 or as text is refused with INVALID_PORT,
// not converted. The name is checked before the arguments, so "startproxy" with a port gives
// notImplemented and no argument error. The last case passes a list where a map is expected.
INSTANTIATE_TEST_SUITE_P(Table, HostAssistMethods,
    ::testing::Values(HandlerCase { "isDialUpEnabled", {}, kSuccess, true, "", "isDialUpEnabled" },
        HandlerCase { "startProxy", args("port", std::int32_t { 10090 }), kSuccess, {}, "", "startProxy 10090" },
        HandlerCase { "stopProxy", {}, kSuccess, {}, "", "stopProxy" },
        HandlerCase { "isProxyEnabled", {}, kSuccess, true, "", "isProxyEnabled" },
        HandlerCase { "isProcessRunning", args("processName", "a.exe"), kSuccess, true, "", "isProcessRunning a.exe" },
        HandlerCase { "killProcess", args("processName", "b.exe"), kSuccess, {}, "", "killProcess b.exe" },
        HandlerCase { "showConsole", {}, kSuccess, {}, "", "showConsole" },
        HandlerCase { "hideConsole", {}, kSuccess, {}, "", "hideConsole" },
        HandlerCase { "isRunningAsAdmin", {}, kSuccess, false, "", "isRunningAsAdmin" },
        HandlerCase { "getPlatformVersion", {}, kSuccess, "Windows 10+", "", "platformVersion" },
        // Exact names only.
        HandlerCase { "IsRunningAsAdmin", {}, kNotImplemented, {}, "", "" },
        HandlerCase { "startproxy", args("port", std::int32_t { 1 }), kNotImplemented, {}, "", "" },
        HandlerCase { "unknownMethod", {}, kNotImplemented, {}, "", "" },
        // Arguments that are not what the method takes.
        HandlerCase { "startProxy", {}, kError, {}, "INVALID_PORT", "" },
        HandlerCase { "startProxy", args("port", "10090"), kError, {}, "INVALID_PORT", "" },
        HandlerCase { "startProxy", args("port", std::int64_t { 10090 }), kError, {}, "INVALID_PORT", "" },
        HandlerCase { "startProxy", args("other", std::int32_t { 1 }), kError, {}, "INVALID_PORT", "" },
        HandlerCase { "isProcessRunning", {}, kError, {}, "INVALID_PROCESS_NAME", "" },
        HandlerCase {
            "isProcessRunning", args("processName", std::int32_t { 3 }), kError, {}, "INVALID_PROCESS_NAME", "" },
        HandlerCase { "killProcess", EncodableList { "x.exe" }, kError, {}, "INVALID_PROCESS_NAME", "" }));

TEST_F(HostAssistHandler, RelaunchRepliesSuccessBeforeEndingTheProcess)
{
    std::vector<std::string> seenAtReply;
    std::optional<MethodReply> answer;
    MethodChannel(m_host->clientMessenger(), "hostassist")
        .invokeMethod("runAsAdministrator", {}, std::make_unique<FunctionMethodResult>([&](const MethodReply &reply) {
            answer = reply;
            // A copy of the log as it stands when the reply arrives. Had the exit been scheduled
            // first, the copy would hold two entries; a real process could then end before its
            // caller heard the result.
            seenAtReply = m_calls.log;
        }));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->kind, MethodReply::Kind::success);
    EXPECT_TRUE(answer->value.isNull());
    EXPECT_EQ(seenAtReply, std::vector<std::string> { "relaunchElevated" }) << "the reply goes out before the exit";
    EXPECT_TRUE(m_calls.exited);
}

TEST_F(HostAssistHandler, RelaunchPassesTheWindowAndRefusalsKeepTheProcess)
{
    // Any non-null address will do, since the recording backend only tests it.
    int window = 0;
    m_host->setNativeWindow(&window);
    for (const char *code : { "UAC_CANCELLED", "EXECUTION_FAILED", "GET_MODULE_FAILED" }) {
        // Emptied for each code, because the check below expects exactly one entry.
        m_calls.log.clear();
        // Code and message have to reach the caller unchanged, so "UAC_CANCELLED" comes back with
        // "because UAC_CANCELLED".
        m_calls.elevation = hostassist::ElevationError { code, std::string("because ") + code };
        const MethodReply reply = hostassist("runAsAdministrator");
        ASSERT_EQ(reply.kind, MethodReply::Kind::error);
        EXPECT_EQ(reply.errorCode, code);
        EXPECT_EQ(reply.errorMessage, std::string("because ") + code);
        EXPECT_EQ(m_calls.log, std::vector<std::string> { "relaunchElevated window" });
    }
    // Three refusals and still no exit scheduled: the running process may only give way once its
    // replacement has started.
    EXPECT_FALSE(m_calls.exited);
}

TEST_F(HostAssistHandler, PluginIsDestroyedWithTheHostAndItsChannelGoesAway)
{
    EXPECT_TRUE(m_host->hasNativeHandler("hostassist"));
    // The backend is owned by the plug-in and the plug-in goes with the host, so this runs the
    // destructor that sets the flag; m_calls belongs to the fixture and stays readable.
    m_host.reset();
    EXPECT_TRUE(m_calls.destroyed);
}

TEST(EngineHost, AnswersEveryCallWithAnErrorWhenThePluginCannotBeLoaded)
{
    Host host;
    // The last argument names the channel the plug-in would have served. When loading fails, the
    // host itself answers errors there, so callers learn the reason.
    const PluginLoadResult result = host.loadPlugin("/nonexistent-directory.invalid", "hostassist_plugin",
        "HostAssistPluginCApiRegisterWithRegistrar", "hostassist");
    EXPECT_FALSE(result.loaded);
    // The file name is made from the plain library name: "hostassist_plugin" becomes
    // "libhostassist_plugin.so".
    EXPECT_NE(result.error.find("libhostassist_plugin.so"), std::string::npos) << result.error;
    // Even "unknown" gets PLUGIN_UNAVAILABLE here, not notImplemented, since no plug-in is there
    // to judge the name.
    for (const char *method : { "isRunningAsAdmin", "runAsAdministrator", "unknown" }) {
        const MethodReply reply = call(host, "hostassist", method);
        EXPECT_EQ(reply.kind, MethodReply::Kind::error);
        EXPECT_EQ(reply.errorCode, "PLUGIN_UNAVAILABLE");
        EXPECT_EQ(reply.errorMessage, result.error);
    }
}

TEST(EngineHost, LoadsThePluginLibraryByItsFullPath)
{
    Host host;
    const PluginLoadResult result = host.loadPlugin(
        KELMAR_APP_DIR, "hostassist_plugin", "HostAssistPluginCApiRegisterWithRegistrar", "hostassist");
    ASSERT_TRUE(result.loaded) << result.error;
    // This answer comes from the library's own backend, not from the recording one, which would
    // say true.
    EXPECT_EQ(call(host, "hostassist", "isDialUpEnabled").value, EncodableValue(false));

    // A library without the entry function is "broken": the channel answers errors.
    Host other;
    // The same library file as above, so only the lookup of the entry function can fail. It gets a
    // host of its own because the first one already serves "hostassist".
    const PluginLoadResult broken
        = other.loadPlugin(KELMAR_APP_DIR, "hostassist_plugin", "NoSuchEntryFunction", "hostassist");
    EXPECT_FALSE(broken.loaded);
    EXPECT_EQ(call(other, "hostassist", "isDialUpEnabled").errorCode, "PLUGIN_UNAVAILABLE");
}
} // namespace
