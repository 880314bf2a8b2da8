#include "engine/method_channel.h"

#include "engine/failure.h"

namespace engine
{
namespace
{
// The result a handler receives. It answers through a slot the channel keeps too, so that the
// channel can still answer when the handler throws after taking its result.
class SharedMethodResult final : public MethodResult
{
public:
    explicit SharedMethodResult(std::shared_ptr<MethodResult> slot)
        : m_slot(std::move(slot))
    {
    }

protected:
    void handle(const MethodReply &reply) override { m_slot->reply(reply); }

private:
    std::shared_ptr<MethodResult> m_slot;
};
} // namespace

void MethodChannel::setMethodCallHandler(MethodCallHandler handler)
{
    if (!handler) {
        m_messenger.setMessageHandler(m_name, nullptr);
        return;
    }
    m_messenger.setMessageHandler(
        m_name, [handler = std::move(handler)](const std::uint8_t *data, std::size_t size, BinaryReply reply) {
            auto slot = std::make_shared<EnvelopeMethodResult>(std::move(reply));
            auto call = StandardCodec::decodeMethodCall(data, size);
            if (!call) {
                slot->error("MALFORMED_CALL", "The message is no method call: " + call.error);
                return;
            }
            // A handler that throws becomes an error answer here, on the side it belongs to, so
            // its caller gets an answer and no exception travels on towards the other side. An
            // answer the handler gave before it threw stands.
            try {
                handler(*call.value, std::make_unique<SharedMethodResult>(slot));
            } catch (...) {
                slot->error(kHandlerFailed, "The method handler failed: " + currentExceptionText());
            }
        });
}

void MethodChannel::invokeMethod(
    const std::string &method, const EncodableValue &arguments, std::unique_ptr<MethodResult> result)
{
    const ByteBuffer message = StandardCodec::encodeMethodCall(MethodCall { method, arguments });
    BinaryReply reply;
    if (result) {
        // std::function needs a copyable callable, so the one-shot result is shared.
        std::shared_ptr<MethodResult> shared(std::move(result));
        reply = [shared](const std::uint8_t *data, std::size_t size) {
            auto decoded = StandardCodec::decodeReply(data, size);
            if (!decoded) {
                shared->error("MALFORMED_REPLY", "The reply could not be decoded: " + decoded.error);
                return;
            }
            shared->reply(*decoded.value);
        };
    }
    m_messenger.send(m_name, message.data(), message.size(), std::move(reply));
}
} // namespace engine
