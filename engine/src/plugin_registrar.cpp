#include "engine/plugin_registrar.h"

#include "engine/failure.h"

#include <map>
#include <string>

namespace engine
{
// The BinaryMessenger of a plug-in, forwarding to the host through the C function table.
class PluginRegistrar::Messenger final : public BinaryMessenger
{
public:
    Messenger(const KelmarRegistrarApi *api, KelmarMessenger *messenger)
        : m_api(api)
        , m_messenger(messenger)
    {
    }

    ~Messenger() override
    {
        for (const auto &[channel, entry] : m_handlers) {
            m_api->set_message_handler(m_messenger, channel.c_str(), nullptr, nullptr);
        }
    }

    void send(const std::string &channel, const std::uint8_t *data, std::size_t size, BinaryReply reply) override
    {
        if (!reply) {
            m_api->send_message(m_messenger, channel.c_str(), data, size, nullptr, nullptr);
            return;
        }
        auto *pending = new BinaryReply(std::move(reply));
        if (!m_api->send_message(m_messenger, channel.c_str(), data, size, &Messenger::onReply, pending)) {
            delete pending;
        }
    }

    void setMessageHandler(const std::string &channel, BinaryMessageHandler handler) override
    {
        if (!handler) {
            m_api->set_message_handler(m_messenger, channel.c_str(), nullptr, nullptr);
            m_handlers.erase(channel);
            return;
        }
        auto entry = std::make_unique<Entry>(Entry { std::move(handler), m_api });
        if (m_api->set_message_handler(m_messenger, channel.c_str(), &Messenger::onMessage, entry.get())) {
            m_handlers[channel] = std::move(entry);
        }
    }

private:
    struct Entry {
        BinaryMessageHandler handler;
        const KelmarRegistrarApi *api;
    };

    // The two callbacks below are called by the host through C function pointers, so nothing
    // they run may unwind out of them.

    static void onReply(const std::uint8_t *data, std::size_t size, void *userData) noexcept
    {
        std::unique_ptr<BinaryReply> reply(static_cast<BinaryReply *>(userData));
        try {
            (*reply)(data, size);
        } catch (...) {
            // The plug-in's own handling of an answer failed: there is nobody left to answer,
            // and the plug-in has no log of its own.
        }
    }

    static void onMessage(KelmarMessenger *messenger, const std::uint8_t *data, std::size_t size,
        KelmarMessageResponse *response, void *userData) noexcept
    {
        auto *entry = static_cast<Entry *>(userData);
        const KelmarRegistrarApi *api = entry->api;
        try {
            // A copy: the handler may replace itself while it runs.
            BinaryMessageHandler handler = entry->handler;
            handler(data, size, [api, messenger, response](const std::uint8_t *reply, std::size_t replySize) {
                api->send_response(messenger, response, reply, replySize);
            });
        } catch (...) {
            // The caller still gets an answer; the host refuses this one when the handler had
            // already answered before it threw.
            const ByteBuffer failed = handlerFailedReply(currentExceptionText());
            api->send_response(messenger, response, failed.data(), failed.size());
        }
    }

    const KelmarRegistrarApi *m_api;
    KelmarMessenger *m_messenger;
    std::map<std::string, std::unique_ptr<Entry>> m_handlers;
};

PluginRegistrar *PluginRegistrar::forHandle(KelmarPluginRegistrar *handle)
{
    if (!handle || !handle->api || handle->api->version != KELMAR_PLUGIN_API_VERSION
        || handle->api->struct_size < sizeof(KelmarRegistrarApi)) {
        return nullptr;
    }
    auto *registrar = new PluginRegistrar(handle);
    handle->api->set_destruction_handler(handle, &PluginRegistrar::destroy, registrar);
    return registrar;
}

PluginRegistrar::PluginRegistrar(KelmarPluginRegistrar *handle)
    : m_handle(handle)
    , m_messenger(std::make_unique<Messenger>(handle->api, handle->api->get_messenger(handle)))
{
}

PluginRegistrar::~PluginRegistrar()
{
    // Plug-ins first: they may still talk to their channels while they go.
    while (!m_plugins.empty()) {
        m_plugins.pop_back();
    }
    m_messenger.reset();
}

void PluginRegistrar::destroy(void *self) noexcept
{
    // Called by the host through a C function pointer.
    try {
        delete static_cast<PluginRegistrar *>(self);
    } catch (...) {
    }
}

BinaryMessenger &PluginRegistrar::messenger() { return *m_messenger; }

void *PluginRegistrar::nativeWindow() const { return m_handle->api->get_native_window(m_handle); }

void PluginRegistrar::addPlugin(std::unique_ptr<Plugin> plugin) { m_plugins.push_back(std::move(plugin)); }
} // namespace engine
