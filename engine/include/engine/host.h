#pragma once

#include "binary_messenger.h"
#include "plugin_api.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct KelmarMessenger;
struct KelmarMessageResponse;

namespace engine
{
struct PluginLoadResult {
    bool loaded = false;
    std::string error; // why not, when not
};

// The engine's end of the method channels: routes messages between the client's handlers and
// the native handlers (plug-ins and the platform layer), and gives plug-ins their registrar.
// Everything runs on the caller's thread: a message is handled before send() returns unless
// the handler chooses to answer later. No exception leaves a handler, a reply or a plug-in
// callback through the host: a handler that throws answers the error "HANDLER_FAILED", and
// what cannot be answered is reported.
class Host
{
public:
    // Hears failures that could not be answered: a reply handler or a plug-in callback that threw.
    using FailureReporter = std::function<void(const std::string &what)>;

    Host();
    ~Host();
    Host(const Host &) = delete;
    Host &operator=(const Host &) = delete;

    // What the client uses: send() reaches the native handlers.
    [[nodiscard]] BinaryMessenger &clientMessenger();
    // What native code inside the program uses: send() reaches the client's handlers.
    [[nodiscard]] BinaryMessenger &nativeMessenger();

    void setFailureReporter(FailureReporter reporter) { m_reporter = std::move(reporter); }

    void setNativeWindow(void *window) { m_window = window; }
    [[nodiscard]] void *nativeWindow() const { return m_window; }

    // Gives the plug-in its own registrar and calls its entry function.
    void registerPlugin(KelmarPluginRegisterFunction entry);

    // Loads `baseName` ("lib{baseName}.so", "{baseName}.dll") from `directory` by its full
    // path, calls its `entrySymbol` and checks that it now answers `channel`. On any failure
    // `channel` answers every call with the error "PLUGIN_UNAVAILABLE" and the reason.
    PluginLoadResult loadPlugin(const std::string &directory, const std::string &baseName,
        const std::string &entrySymbol, const std::string &channel);

    [[nodiscard]] bool hasNativeHandler(const std::string &channel) const;
    [[nodiscard]] bool hasClientHandler(const std::string &channel) const;
    // Answers that were asked of plug-ins and not given yet.
    [[nodiscard]] std::size_t pendingResponses() const { return m_pending.size(); }

    static std::string pluginFileName(const std::string &baseName);

private:
    class SideMessenger;
    struct Registrar;
    friend struct HostCApi;

    using HandlerTable = std::map<std::string, BinaryMessageHandler>;
    void deliver(HandlerTable &handlers, const std::string &channel, const std::uint8_t *data, std::size_t size,
        BinaryReply reply);
    void answerWithError(const std::string &channel, const std::string &reason);
    // Call inside a catch block: tells the reporter what threw, and where.
    void reportFailure(std::string_view where, std::string_view channel = {}) noexcept;

    HandlerTable m_clientHandlers;
    HandlerTable m_nativeHandlers;
    std::unique_ptr<SideMessenger> m_client;
    std::unique_ptr<SideMessenger> m_native;
    std::unique_ptr<KelmarMessenger> m_cMessenger;
    std::vector<std::unique_ptr<Registrar>> m_registrars;
    std::map<KelmarMessageResponse *, std::unique_ptr<KelmarMessageResponse>> m_pending;
    void *m_window = nullptr;
    FailureReporter m_reporter;
};
} // namespace engine
