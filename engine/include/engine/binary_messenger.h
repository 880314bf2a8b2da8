#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace engine
{
// Delivers the reply bytes of one message; an empty reply means "not implemented".
using BinaryReply = std::function<void(const std::uint8_t *data, std::size_t size)>;
// Handles one incoming message and answers it through `reply`, now or later, exactly once.
using BinaryMessageHandler = std::function<void(const std::uint8_t *data, std::size_t size, BinaryReply reply)>;

// One side's view of the named channels: send to the other side, and handle what the other
// side sends. The client and the native code each hold one.
class BinaryMessenger
{
public:
    virtual ~BinaryMessenger() = default;

    // `reply` may be empty when the sender does not want the answer.
    virtual void send(const std::string &channel, const std::uint8_t *data, std::size_t size, BinaryReply reply) = 0;
    // An empty handler removes the channel's handler.
    virtual void setMessageHandler(const std::string &channel, BinaryMessageHandler handler) = 0;
};
} // namespace engine
