// hostassist_plugin.dll as the engine loads it: by full path from beside the program, every
// method through the C ABI and the standard codec, against the real Win32 calls.
#include "windows/wininet_proxy_setter.h"
#include "windows_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <windows.h>

#include <wininet.h>

#include <algorithm>
#include <cwctype>

using namespace engine;

namespace
{
EncodableValue named(const std::string &processName) { return EncodableMap { { "processName", processName } }; }

class PluginDll : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(wintest::loadPlugin(m_host, &error)) << error;
    }

    MethodReply call(const std::string &method, const EncodableValue &arguments = {})
    {
        return wintest::call(m_host, "hostassist", method, arguments);
    }

    Host m_host;
};

TEST_F(PluginDll, AnswersTheQuestionsAboutThisSystem)
{
    EXPECT_EQ(call("isDialUpEnabled").value, EncodableValue(false)) << "no active dial-up connection here";
    // The prefix is set to report Windows 10 (build 19xxx, below 22000).
    EXPECT_EQ(call("getPlatformVersion").value, EncodableValue("Windows 10+"));
    // Wine runs programs as a member of the Administrators group.
    EXPECT_EQ(call("isRunningAsAdmin").value, EncodableValue(true));
    for (const char *method : { "showConsole", "hideConsole" }) {
        const MethodReply reply = call(method);
        EXPECT_EQ(reply.kind, MethodReply::Kind::success) << method;
        EXPECT_TRUE(reply.value.isNull());
    }
}

TEST_F(PluginDll, SetsClearsAndQueriesTheWinInetProxyKeepingTheBypassList)
{
    namespace wininet = hostassist::wininet;
    call("stopProxy");
    const std::wstring bypass = L"<local>;*.corp.invalid";
    ASSERT_TRUE(wintest::setUserBypassList(bypass));
    EXPECT_EQ(call("isProxyEnabled").value, EncodableValue(false));

    const MethodReply set = call("startProxy", EncodableMap { { "port", std::int32_t { 10090 } } });
    EXPECT_EQ(set.kind, MethodReply::Kind::success);
    EXPECT_TRUE(set.value.isNull());
    auto lan = wininet::readLanSettings();
    ASSERT_TRUE(lan);
    // Windows reads back the flags as written (3); Wine only reports the proxy bit.
    EXPECT_NE(lan->flags & PROXY_TYPE_PROXY, 0u);
    EXPECT_EQ(lan->server, L"127.0.0.1:10090");
    EXPECT_EQ(wintest::userBypassList(), bypass);
    if (!lan->bypass.empty()) { // Windows reports it here too; Wine does not
        EXPECT_EQ(lan->bypass, bypass);
    }
    EXPECT_EQ(call("isProxyEnabled").value, EncodableValue(true));

    EXPECT_EQ(call("stopProxy").kind, MethodReply::Kind::success);
    lan = wininet::readLanSettings();
    ASSERT_TRUE(lan);
    EXPECT_EQ(lan->flags, static_cast<std::uint32_t>(PROXY_TYPE_DIRECT));
    EXPECT_EQ(lan->server, L"127.0.0.1:10090") << "clearing changes only the flags";
    EXPECT_EQ(wintest::userBypassList(), bypass);
    EXPECT_EQ(call("isProxyEnabled").value, EncodableValue(false));
}

TEST_F(PluginDll, FindsAProcessByItsExactNameOnly)
{
    const std::string self = wintest::narrow(wintest::executableName());
    std::string shouted = self;
    std::transform(shouted.begin(), shouted.end(), shouted.begin(),
        [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    ASSERT_NE(self, shouted);
    EXPECT_EQ(call("isProcessRunning", named(self)).value, EncodableValue(true));
    EXPECT_EQ(call("isProcessRunning", named(shouted)).value, EncodableValue(false));
    EXPECT_EQ(call("isProcessRunning", named("no-such-program.exe")).value, EncodableValue(false));
}

TEST_F(PluginDll, KillsAProcessByNameAndAnswersSuccessWhenThereIsNone)
{
    // A copy of the sleeper under a name that only this run uses.
    const std::wstring name = L"sleeper-" + std::to_wstring(GetCurrentProcessId()) + L".exe";
    const std::wstring copy = wintest::executableDirectory() + L"\\" + name;
    ASSERT_TRUE(CopyFileW((wintest::executableDirectory() + L"\\hostassist_sleeper.exe").c_str(), copy.c_str(), FALSE));
    STARTUPINFOW startup {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process {};
    std::wstring commandLine = L"\"" + copy + L"\"";
    ASSERT_TRUE(CreateProcessW(
        copy.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
    CloseHandle(process.hThread);

    EXPECT_EQ(call("isProcessRunning", named(wintest::narrow(name))).value, EncodableValue(true));
    const MethodReply killed = call("killProcess", named(wintest::narrow(name)));
    EXPECT_EQ(killed.kind, MethodReply::Kind::success);
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 10000), WAIT_OBJECT_0);
    DWORD exitCode = 99;
    GetExitCodeProcess(process.hProcess, &exitCode);
    EXPECT_EQ(exitCode, 0u) << "terminated with exit code 0, not ended by itself (7)";
    CloseHandle(process.hProcess);

    const MethodReply none = call("killProcess", named(wintest::narrow(name)));
    EXPECT_EQ(none.kind, MethodReply::Kind::success);
    EXPECT_TRUE(none.value.isNull());
    DeleteFileW(copy.c_str());
}

TEST_F(PluginDll, AnswersNotImplementedForOtherNamesAndErrorsForBadArguments)
{
    for (const char *method : { "IsRunningAsAdmin", "getplatformversion", "startproxy", "reboot" }) {
        EXPECT_EQ(call(method).kind, MethodReply::Kind::notImplemented) << method;
    }
    struct Case {
        const char *method;
        EncodableValue arguments;
        const char *code;
    };
    const std::vector<Case> cases {
        { "startProxy", {}, "INVALID_PORT" },
        { "startProxy", EncodableMap { { "port", "10090" } }, "INVALID_PORT" },
        { "startProxy", EncodableMap { { "port", std::int64_t { 10090 } } }, "INVALID_PORT" },
        { "isProcessRunning", {}, "INVALID_PROCESS_NAME" },
        { "isProcessRunning", EncodableMap { { "processName", std::int32_t { 1 } } }, "INVALID_PROCESS_NAME" },
        { "killProcess", EncodableList { "x.exe" }, "INVALID_PROCESS_NAME" },
    };
    for (const Case &c : cases) {
        const MethodReply reply = call(c.method, c.arguments);
        EXPECT_EQ(reply.kind, MethodReply::Kind::error) << c.method;
        EXPECT_EQ(reply.errorCode, c.code) << c.method;
    }
}

// The success path of the elevated restart, end to end: a probe process asks the DLL to
// restart it with "runas" (Wine grants it directly) and then behaves as the client does. It
// must get to act on the success reply after the call returned and to run its message loop,
// and only then end, with exit code 0; the new instance must start with "--runas-admin".
TEST(PluginDllElevation, TheClientSeesTheSuccessBeforeTheProcessEnds)
{
    wchar_t tempRoot[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, tempRoot), 0u);
    const std::wstring work = std::wstring(tempRoot) + L"kelmar-elevation-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(work.c_str(), nullptr);
    const std::wstring mark = wintest::executableDirectory() + L"\\elevated-instance.txt";
    DeleteFileW(mark.c_str());

    const wintest::ChildRun probe
        = wintest::runCapturingOutput(L"\"" + wintest::executablePath() + L"\" --elevation-probe", work, 60000);
    ASSERT_TRUE(probe.finished) << "the probe did not end: " << probe.output;
    std::string lines = probe.output;
    std::erase(lines, '\r'); // its standard output is in text mode
    EXPECT_EQ(lines, "client saw success\nevent loop running\n");
    EXPECT_EQ(probe.exitCode, 0u) << "the plug-in ends the process after the client handled the reply";

    bool marked = false;
    for (int i = 0; i < 300 && !marked; ++i) {
        marked = GetFileAttributesW(mark.c_str()) != INVALID_FILE_ATTRIBUTES;
        if (!marked) {
            Sleep(100);
        }
    }
    ASSERT_TRUE(marked) << "the restarted instance did not run with --runas-admin";
    Sleep(200); // written and closed
    std::ifstream written(std::filesystem::path { mark });
    const std::string directory((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
    // In the program's folder, not in the one the probe ran in (nor System32).
    EXPECT_EQ(directory, wintest::narrow(wintest::executableDirectory()));
}

TEST(PluginDllMissing, EveryCallAnswersAnErrorWhenTheDllIsNotThere)
{
    Host host;
    const auto result = host.loadPlugin(
        "C:\\nonexistent-directory", "hostassist_plugin", "HostAssistPluginCApiRegisterWithRegistrar", "hostassist");
    EXPECT_FALSE(result.loaded);
    EXPECT_NE(result.error.find("hostassist_plugin.dll"), std::string::npos) << result.error;
    EXPECT_EQ(wintest::call(host, "hostassist", "isRunningAsAdmin").errorCode, "PLUGIN_UNAVAILABLE");
}
} // namespace
