#pragma once

#include "binary_messenger.h"
#include "standard_codec.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace engine
{
// The answer slot of one method call. The first answer counts; later ones are ignored and
// reported as false.
class MethodResult
{
public:
    virtual ~MethodResult() = default;

    bool success(const EncodableValue &value = EncodableValue()) { return deliver(MethodReply::success(value)); }
    // An empty message travels as null, as the envelope allows.
    bool error(const std::string &code, const std::string &message = {}, const EncodableValue &details = {})
    {
        return deliver(
            MethodReply::error(code, message.empty() ? std::nullopt : std::optional<std::string>(message), details));
    }
    bool notImplemented() { return deliver(MethodReply::notImplemented()); }
    // Any of the three, as decoded from an envelope.
    bool reply(const MethodReply &reply) { return deliver(reply); }

    [[nodiscard]] bool hasReplied() const { return m_replied; }

protected:
    virtual void handle(const MethodReply &reply) = 0;

private:
    bool deliver(const MethodReply &reply)
    {
        if (m_replied) {
            return false;
        }
        m_replied = true;
        handle(reply);
        return true;
    }

    bool m_replied = false;
};

// Hands the reply to a function: what a caller uses to receive the answer to its call.
class FunctionMethodResult final : public MethodResult
{
public:
    explicit FunctionMethodResult(std::function<void(const MethodReply &)> onReply)
        : m_onReply(std::move(onReply))
    {
    }

protected:
    void handle(const MethodReply &reply) override
    {
        if (m_onReply) {
            m_onReply(reply);
        }
    }

private:
    std::function<void(const MethodReply &)> m_onReply;
};

// Encodes the reply into its envelope and sends it back over the messenger. A handler that
// drops its result without answering would leave the caller waiting for ever, so that case
// answers with an error.
class EnvelopeMethodResult final : public MethodResult
{
public:
    explicit EnvelopeMethodResult(BinaryReply reply)
        : m_reply(std::move(reply))
    {
    }
    ~EnvelopeMethodResult() override
    {
        if (!hasReplied()) {
            error("NO_REPLY", "The method handler finished without replying.");
        }
    }

protected:
    void handle(const MethodReply &reply) override
    {
        if (m_reply) {
            const ByteBuffer bytes = StandardCodec::encodeReply(reply);
            m_reply(bytes.data(), bytes.size());
        }
    }

private:
    BinaryReply m_reply;
};
} // namespace engine
