/*
 * Turns named calls arriving on a method channel into Backend operations and their outcomes into
 * replies. Registration builds the plug-in around a backend and gives it to the registrar; the
 * constructor has by then hooked the channel to HandleMethodCall. That method checks arguments
 * where an operation needs them, calls the backend synchronously and answers exactly once on every
 * path. The plug-in owns backend and channel but only borrows the registrar, which must outlive
 * its use here.
 */
#include "host_assist_plugin.h"

namespace hostassist
{
namespace
{
// A missing key and a value of another type both give an empty result. Nothing is converted, so
// the text "8080" is refused just like an absent port.
std::optional<std::int32_t> portArgument(const engine::EncodableValue &arguments)
{
    const engine::EncodableValue *port = arguments.find("port");
    if (!port) {
        return std::nullopt;
    }
    if (const auto *value = port->getIf<std::int32_t>()) {
        return *value;
    }
    return std::nullopt;
}

// The pointer is borrowed from the call's arguments and must not be kept beyond them. Null means
// missing or not text; an empty string is still a name and passes.
const std::string *processNameArgument(const engine::EncodableValue &arguments)
{
    const engine::EncodableValue *name = arguments.find("processName");
    return name ? name->getIf<std::string>() : nullptr;
}

void rejectPort(engine::MethodResult &result)
{
    result.error("INVALID_PORT", "Expected a map with the 32-bit integer \"port\".");
}

void rejectProcessName(engine::MethodResult &result)
{
    result.error("INVALID_PROCESS_NAME", "Expected a map with the text \"processName\".");
}
} // namespace

void HostAssistPlugin::RegisterWithRegistrar(engine::PluginRegistrar *registrar)
{
    RegisterWithRegistrar(registrar, createPlatformBackend());
}

void HostAssistPlugin::RegisterWithRegistrar(engine::PluginRegistrar *registrar, std::unique_ptr<Backend> backend)
{
    registrar->addPlugin(std::make_unique<HostAssistPlugin>(registrar, std::move(backend)));
}

HostAssistPlugin::HostAssistPlugin(engine::PluginRegistrar *registrar, std::unique_ptr<Backend> backend)
    : m_registrar(registrar)
    , m_backend(std::move(backend))
    , m_channel(std::make_unique<engine::MethodChannel>(registrar->messenger(), kChannelName))
{
    // The handler captures a raw `this`, so it may stay installed only while this object lives;
    // the destructor removes it.
    m_channel->setMethodCallHandler(
        [this](const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> result) {
            HandleMethodCall(call, std::move(result));
        });
}

// Detached before any member is destroyed, since a later call would reach a backend that is
// already gone.
HostAssistPlugin::~HostAssistPlugin() { m_channel->setMethodCallHandler(nullptr); }

void HostAssistPlugin::HandleMethodCall(const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> result)
{
    // Compared in this order, exactly: a name in another letter case is not implemented.
    const std::string &method = call.method;
    if (method == "isDialUpEnabled") {
        result->success(m_backend->isDialUpEnabled());
    } else if (method == "startProxy") {
        const auto port = portArgument(call.arguments);
        // Refused before the backend is touched, so a bad argument leaves the proxy settings
        // unchanged.
        if (!port) {
            rejectPort(*result);
            return;
        }
        m_backend->startProxy(*port);
        result->success();
    } else if (method == "stopProxy") {
        m_backend->stopProxy();
        result->success();
    } else if (method == "isProxyEnabled") {
        result->success(m_backend->isProxyEnabled());
    } else if (method == "isProcessRunning") {
        const std::string *name = processNameArgument(call.arguments);
        if (!name) {
            rejectProcessName(*result);
            return;
        }
        result->success(m_backend->isProcessRunning(*name));
    } else if (method == "killProcess") {
        const std::string *name = processNameArgument(call.arguments);
        if (!name) {
            rejectProcessName(*result);
            return;
        }
        m_backend->killProcess(*name);
        result->success();
    } else if (method == "showConsole") {
        m_backend->showConsole();
        result->success();
    } else if (method == "hideConsole") {
        m_backend->hideConsole();
        result->success();
    } else if (method == "runAsAdministrator") {
        // A value means failure: a dismissed prompt, for example, replies "UAC_CANCELLED" and
        // returns, so no exit is scheduled and this instance keeps running.
        if (const auto failure = m_backend->relaunchElevated(m_registrar->nativeWindow())) {
            result->error(failure->code, failure->message);
            return;
        }
        result->success();
        // The elevated instance takes over; this one ends without its shutdown sequence, later,
        // once the client has seen the reply.
        m_backend->scheduleExitAfterRelaunch();
    } else if (method == "isRunningAsAdmin") {
        result->success(m_backend->isRunningAsAdmin());
    } else if (method == "getPlatformVersion") {
        result->success(m_backend->platformVersion());
    } else {
        result->notImplemented();
    }
}
} // namespace hostassist
