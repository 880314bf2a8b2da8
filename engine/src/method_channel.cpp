#include "engine/method_channel.h"

namespace engine
{
void MethodChannel::setMethodCallHandler(MethodCallHandler handler)
{
    if (!handler) {
        m_messenger.setMessageHandler(m_name, nullptr);
        return;
    }
    m_messenger.setMessageHandler(
        m_name, [handler = std::move(handler)](const std::uint8_t *data, std::size_t size, BinaryReply reply) {
            auto result = std::make_unique<EnvelopeMethodResult>(std::move(reply));
            auto call = StandardCodec::decodeMethodCall(data, size);
            if (!call) {
                result->error("MALFORMED_CALL", "The message is no method call: " + call.error);
                return;
            }
            handler(*call.value, std::move(result));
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
