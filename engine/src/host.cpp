/*
 * Links two sides, client and native, through two handler tables, and lets plug-ins join the
 * native side through a table of C functions. A message sent by one side is looked up in the other
 * side's table and run by Host::deliver, which passes the answer back through a callback that
 * works once. For a plug-in's handler, the pending answer waits in m_pending until sendResponse
 * claims it, during the call or later. Loading goes from openEntry to registerPlugin, and a
 * channel that still has no handler then gets one that answers with an error.
 */
#include "engine/host.h"

#include "engine/failure.h"
#include "engine/method_channel.h"

#include <type_traits>

#if defined(_WIN32)
#include <windows.h>

#else
#include <dlfcn.h>
#endif

// The host creates one of these and hands it to every plug-in. It carries only the way back to the
// host, which the C functions need because they receive no other context.
struct KelmarMessenger {
    engine::Host *host;
};

// Keeps the answer callback of one message between the plug-in's handler and sendResponse. Its
// address is both the handle the plug-in sees and the key in m_pending.
struct KelmarMessageResponse {
    engine::BinaryReply reply;
};

namespace engine
{
// One side's view of the host: handlers are set in its own table, messages go to the handlers in
// the other one. Host builds two of these with the tables swapped, so what the client sends
// reaches native handlers and the reverse.
class Host::SideMessenger final : public BinaryMessenger
{
public:
    SideMessenger(Host &host, HandlerTable &own, HandlerTable &other)
        : m_host(host)
        , m_own(own)
        , m_other(other)
    {
    }

    void send(const std::string &channel, const std::uint8_t *data, std::size_t size, BinaryReply reply) override
    {
        m_host.deliver(m_other, channel, data, size, std::move(reply));
    }

    void setMessageHandler(const std::string &channel, BinaryMessageHandler handler) override
    {
        // An empty handler erases the entry instead of being stored, because hasNativeHandler and
        // hasClientHandler test only for the key and deliver calls whatever it finds.
        if (handler) {
            m_own[channel] = std::move(handler);
        } else {
            m_own.erase(channel);
        }
    }

private:
    Host &m_host;
    HandlerTable &m_own;
    HandlerTable &m_other;
};

// What the host keeps behind a plug-in's handle until ~Host. A plug-in that sets no destruction
// handler leaves `destroy` null and is skipped there.
struct Host::Registrar {
    KelmarPluginRegistrar base; // first, so that the plug-in's pointer is also ours
    Host *host = nullptr;
    KelmarDestroyHandler destroy = nullptr;
    void *destroyData = nullptr;
};

// The function table every registrar carries. These functions are called from the plug-in
// through C function pointers: each one either cannot throw or catches everything, turning a
// failure into its "failed" return value and a report.
struct HostCApi {
    // The cast in registrar() rests on this: a standard-layout struct has the same address as its
    // first member, so a pointer to `base` can be turned back into the whole registrar.
    static_assert(std::is_standard_layout_v<Host::Registrar>);

    static Host::Registrar *registrar(KelmarPluginRegistrar *handle)
    {
        return reinterpret_cast<Host::Registrar *>(handle);
    }

    static KelmarMessenger *getMessenger(KelmarPluginRegistrar *handle) noexcept
    {
        return registrar(handle)->host->m_cMessenger.get();
    }

    static void *getNativeWindow(KelmarPluginRegistrar *handle) noexcept { return registrar(handle)->host->m_window; }

    static void setDestructionHandler(
        KelmarPluginRegistrar *handle, KelmarDestroyHandler handler, void *userData) noexcept
    {
        // A second call replaces the first, so ~Host runs only the pair that was set last.
        registrar(handle)->destroy = handler;
        registrar(handle)->destroyData = userData;
    }

    static int setMessageHandler(
        KelmarMessenger *messenger, const char *channel, KelmarMessageHandler handler, void *userData) noexcept
    {
        if (!messenger || !channel) {
            return 0;
        }
        Host *host = messenger->host;
        try {
            if (!handler) {
                host->m_native->setMessageHandler(channel, nullptr);
                return 1;
            }
            host->m_native->setMessageHandler(channel,
                [host, messenger, handler, userData](const std::uint8_t *data, std::size_t size, BinaryReply reply) {
                    auto response = std::make_unique<KelmarMessageResponse>();
                    response->reply = std::move(reply);
                    // The raw pointer is taken before the owner moves into m_pending, and the
                    // entry is stored before the handler runs: a handler may answer at once, and
                    // sendResponse accepts only what it finds there.
                    KelmarMessageResponse *handle = response.get();
                    host->m_pending.emplace(handle, std::move(response));
                    handler(messenger, data, size, handle, userData);
                });
            return 1;
        } catch (...) {
            host->reportFailure("setting the handler of", channel);
            return 0;
        }
    }

    static int sendResponse(KelmarMessenger *messenger, KelmarMessageResponse *response, const std::uint8_t *data,
        std::size_t size) noexcept
    {
        if (!messenger) {
            return 0;
        }
        auto &pending = messenger->host->m_pending;
        // The handle is compared by address and not dereferenced, so null, or a response that was
        // consumed and freed, can be looked up without touching its memory.
        const auto entry = pending.find(response);
        if (entry == pending.end()) {
            return 0; // unknown, or answered before
        }
        // Ownership leaves the table before the callback runs. A second answer to the same
        // response from inside the callback then finds nothing, and the object is freed on return
        // even if the callback throws.
        const std::unique_ptr<KelmarMessageResponse> owned = std::move(entry->second);
        pending.erase(entry);
        // The answer is handed over either way; a caller whose reply handler throws is the
        // caller's failure, and must not unwind into the plug-in that answered.
        try {
            if (owned->reply) {
                owned->reply(data, size);
            }
        } catch (...) {
            messenger->host->reportFailure("a reply handler for a plug-in's answer");
        }
        return 1;
    }

    static int sendMessage(KelmarMessenger *messenger, const char *channel, const std::uint8_t *message,
        std::size_t size, KelmarReplyHandler reply, void *userData) noexcept
    {
        if (!messenger || !channel) {
            return 0;
        }
        try {
            // Stays empty when the plug-in wants no answer; deliver then puts a callback that does
            // nothing in its place.
            BinaryReply forward;
            if (reply) {
                forward = [reply, userData](
                              const std::uint8_t *data, std::size_t replySize) { reply(data, replySize, userData); };
            }
            messenger->host->m_native->send(channel, message, size, std::move(forward));
            // This means that the message was handed over, not that somebody handled it. Without a
            // client handler the reply function has already run with null and size 0 by now.
            return 1;
        } catch (...) {
            messenger->host->reportFailure("a plug-in's message on", channel);
            return 0;
        }
    }

    // The initialisers follow the field order of KelmarRegistrarApi. Size and version come first
    // so that a plug-in can check them before it uses a function pointer;
    // PluginRegistrar::forHandle refuses another version or a table smaller than the one it knows.
    static constexpr KelmarRegistrarApi table {
        sizeof(KelmarRegistrarApi),
        KELMAR_PLUGIN_API_VERSION,
        &getMessenger,
        &getNativeWindow,
        &setDestructionHandler,
        &setMessageHandler,
        &sendResponse,
        &sendMessage,
    };
};

Host::Host()
    : m_client(std::make_unique<SideMessenger>(*this, m_clientHandlers, m_nativeHandlers))
    , m_native(std::make_unique<SideMessenger>(*this, m_nativeHandlers, m_clientHandlers))
    , m_cMessenger(std::make_unique<KelmarMessenger>(KelmarMessenger { this }))
{
}

Host::~Host()
{
    // Plug-ins go in the reverse order of their registration, while the tables still exist.
    while (!m_registrars.empty()) {
        // The local pointer keeps the registrar alive while `destroy` runs, because the plug-in
        // may still use its handle then, for example to ask for the window.
        std::unique_ptr<Registrar> registrar = std::move(m_registrars.back());
        m_registrars.pop_back();
        if (registrar->destroy) {
            try {
                registrar->destroy(registrar->destroyData);
            } catch (...) {
                reportFailure("a plug-in's destruction");
            }
        }
    }
    // Cleared only after the plug-ins are gone, since their teardown removes its own handlers from
    // these tables. What remains are handlers such as those from answerWithError.
    m_nativeHandlers.clear();
    m_clientHandlers.clear();
}

BinaryMessenger &Host::clientMessenger() { return *m_client; }

BinaryMessenger &Host::nativeMessenger() { return *m_native; }

bool Host::hasNativeHandler(const std::string &channel) const { return m_nativeHandlers.count(channel) != 0; }

bool Host::hasClientHandler(const std::string &channel) const { return m_clientHandlers.count(channel) != 0; }

// Runs the handler inside the sender's call. The answer may come later, through the copy of the
// callback that the handler keeps, but `data` is passed on without copying and has to stay valid
// only until this returns.
void Host::deliver(
    HandlerTable &handlers, const std::string &channel, const std::uint8_t *data, std::size_t size, BinaryReply reply)
{
    const auto entry = handlers.find(channel);
    if (entry == handlers.end()) {
        if (reply) {
            reply(nullptr, 0); // nobody listens: "not implemented"
        }
        return;
    }
    // A copy: the handler may replace or remove itself while it runs.
    BinaryMessageHandler handler = entry->second;
    // With a stand-by callback in place, neither the handler nor the code below has to test for an
    // empty one.
    if (!reply) {
        reply = [](const std::uint8_t *, std::size_t) {};
    }
    // Whether the handler answered, so that one that throws first still gets its caller an answer.
    auto answered = std::make_shared<bool>(false);
    // The handler gets its own copy of this callback, so the flag is shared between the copies. It
    // is set before the reply runs: a reply that throws counts as given, and the catch block below
    // does not answer a second time.
    BinaryReply once = [answered, reply = std::move(reply)](const std::uint8_t *bytes, std::size_t length) {
        if (!*answered) {
            *answered = true;
            reply(bytes, length);
        }
    };
    try {
        handler(data, size, once);
    } catch (...) {
        reportFailure("the handler of", channel);
        if (!*answered) {
            const ByteBuffer failed = handlerFailedReply(currentExceptionText());
            try {
                once(failed.data(), failed.size());
            } catch (...) {
                reportFailure("a reply handler on", channel);
            }
        }
    }
}

// Must be called from inside a catch block, because the text comes from the exception being
// handled. For "the handler of" and a channel "audio" the report starts "the handler of audio
// threw: ". Without a reporter nothing happens.
void Host::reportFailure(std::string_view where, std::string_view channel) noexcept
{
    try {
        if (m_reporter) {
            std::string text(where);
            if (!channel.empty()) {
                text.append(" ").append(channel);
            }
            m_reporter(text + " threw: " + currentExceptionText());
        }
    } catch (...) {
        // The reporter itself failed: nothing is left to tell.
    }
}

// The registrar is stored before the entry function runs and stays stored if that throws, since
// the plug-in may already have set a destruction handler that ~Host has to call. The handle stays
// valid when more plug-ins are added, because the list holds owning pointers and not the
// registrars themselves.
void Host::registerPlugin(KelmarPluginRegisterFunction entry)
{
    auto registrar = std::make_unique<Registrar>();
    registrar->base.api = &HostCApi::table;
    registrar->host = this;
    KelmarPluginRegistrar *handle = &registrar->base;
    m_registrars.push_back(std::move(registrar));
    // A C entry function should not throw; one written in C++ might anyway.
    try {
        entry(handle);
    } catch (...) {
        reportFailure("a plug-in's entry function");
    }
}

// For example "audio" becomes "audio.dll" on Windows and "libaudio.so" elsewhere.
std::string Host::pluginFileName(const std::string &baseName)
{
#if defined(_WIN32)
    return baseName + ".dll";
#else
    return "lib" + baseName + ".so";
#endif
}

// The channel object is a temporary. The handler it installs owns a copy of `reason` and keeps no
// reference to the channel, so it goes on answering until it is replaced or removed.
void Host::answerWithError(const std::string &channel, const std::string &reason)
{
    MethodChannel(*m_native, channel)
        .setMethodCallHandler([reason](const MethodCall &, std::unique_ptr<MethodResult> result) {
            result->error("PLUGIN_UNAVAILABLE", reason);
        });
}

namespace
{
// The library stays loaded for the life of the process: handlers and callbacks point into it.
KelmarPluginRegisterFunction openEntry(const std::string &path, const std::string &symbol, std::string &error)
{
#if defined(_WIN32)
    // LoadLibraryExW expects backslashes in a path, while loadPlugin joins with a slash. Replacing
    // single bytes is fine in UTF-8, where the byte of '/' is not part of any longer character.
    std::string native = path;
    for (char &c : native) {
        if (c == '/') {
            c = '\\';
        }
    }
    // The first call only measures. Passing -1 makes the length include the terminating null, so
    // "a.dll" gives 6.
    const int length = MultiByteToWideChar(CP_UTF8, 0, native.c_str(), -1, nullptr, 0);
    std::wstring wide(length > 0 ? static_cast<std::size_t>(length) : 0, L'\0');
    if (length > 0) {
        MultiByteToWideChar(CP_UTF8, 0, native.c_str(), -1, wide.data(), length);
    }
    // The flag makes Windows look for the library's own dependencies in the library's directory
    // instead of the program's. It is meant for absolute paths, so `directory` should be one.
    HMODULE module = LoadLibraryExW(wide.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) {
        error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
        return nullptr;
    }
    FARPROC address = GetProcAddress(module, symbol.c_str());
    if (!address) {
        error = path + " does not export " + symbol;
        return nullptr;
    }
    return reinterpret_cast<KelmarPluginRegisterFunction>(reinterpret_cast<void (*)()>(address));
#else
    // RTLD_NOW resolves the library's functions while loading, so a missing one is reported here
    // and not at its first call. RTLD_LOCAL keeps its symbols out of the lookup for libraries
    // loaded later.
    void *library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        // Read once into a variable, because dlerror clears its message when it returns it.
        const char *why = dlerror();
        error = "cannot load " + path + ": " + (why ? why : "unknown error");
        return nullptr;
    }
    void *address = dlsym(library, symbol.c_str());
    if (!address) {
        error = path + " does not export " + symbol;
        return nullptr;
    }
    return reinterpret_cast<KelmarPluginRegisterFunction>(address);
#endif
}
} // namespace

// Loading counts as successful only if the channel has a native handler once the entry function
// has run. Otherwise `loaded` is not set, `error` says why, and calls on the channel are answered
// with the same text.
PluginLoadResult Host::loadPlugin(const std::string &directory, const std::string &baseName,
    const std::string &entrySymbol, const std::string &channel)
{
    PluginLoadResult result;
    const std::string path = directory + "/" + pluginFileName(baseName);
    if (KelmarPluginRegisterFunction entry = openEntry(path, entrySymbol, result.error)) {
        registerPlugin(entry);
        if (hasNativeHandler(channel)) {
            result.loaded = true;
            return result;
        }
        result.error = path + " registered no handler for the channel " + channel;
    }
    // Reached with `error` set either by openEntry or just above. In the second case the plug-in
    // stays registered and is still told when the host goes away.
    answerWithError(channel, result.error);
    return result;
}
} // namespace engine
