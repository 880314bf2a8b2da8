#pragma once

#include "encodable_value.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine
{
using ByteBuffer = std::vector<std::uint8_t>;

// A decoded value or the reason why the bytes were not one. Malformed input is an
// ordinary outcome here, never an exception or a crash.
template <typename T> struct Decoded {
    std::optional<T> value;
    std::string error;

    [[nodiscard]] explicit operator bool() const { return value.has_value(); }
    static Decoded failure(std::string why) { return Decoded { std::nullopt, std::move(why) }; }
};

struct MethodCall {
    std::string method;
    EncodableValue arguments;
};

// What came back for one method call.
struct MethodReply {
    enum class Kind { success, error, notImplemented };

    Kind kind = Kind::notImplemented;
    EncodableValue value; // success
    std::string errorCode;
    std::optional<std::string> errorMessage;
    EncodableValue errorDetails;

    static MethodReply success(EncodableValue value = {})
    {
        return MethodReply { Kind::success, std::move(value), {}, {}, {} };
    }
    static MethodReply error(
        std::string code, std::optional<std::string> message = std::nullopt, EncodableValue details = {})
    {
        return MethodReply { Kind::error, {}, std::move(code), std::move(message), std::move(details) };
    }
    static MethodReply notImplemented() { return MethodReply {}; }
};

// The standard codec: one type byte per value, sizes in one, three or five bytes, all
// numbers little endian, and float64 values and typed lists aligned to their element size
// counted from the start of the buffer.
class StandardCodec
{
public:
    enum Type : std::uint8_t {
        kNull = 0,
        kTrue = 1,
        kFalse = 2,
        kInt32 = 3,
        kInt64 = 4,
        kFloat64 = 6,
        kString = 7,
        kUInt8List = 8,
        kInt32List = 9,
        kInt64List = 10,
        kFloat64List = 11,
        kList = 12,
        kMap = 13,
    };

    // Deeper nesting than this is refused on decoding, so hostile bytes cannot exhaust the stack.
    static constexpr int kMaxDepth = 128;

    static ByteBuffer encode(const EncodableValue &value);
    static Decoded<EncodableValue> decode(const std::uint8_t *data, std::size_t size);
    static Decoded<EncodableValue> decode(const ByteBuffer &bytes) { return decode(bytes.data(), bytes.size()); }

    // A method call is the name (a string value) followed by the arguments.
    static ByteBuffer encodeMethodCall(const MethodCall &call);
    static Decoded<MethodCall> decodeMethodCall(const std::uint8_t *data, std::size_t size);
    static Decoded<MethodCall> decodeMethodCall(const ByteBuffer &bytes)
    {
        return decodeMethodCall(bytes.data(), bytes.size());
    }

    // Reply envelopes: 0 then the value; 1 then code, message (text or null) and details;
    // no bytes at all for "not implemented".
    static ByteBuffer encodeSuccess(const EncodableValue &value);
    static ByteBuffer encodeError(
        const std::string &code, const std::optional<std::string> &message, const EncodableValue &details);
    static ByteBuffer encodeReply(const MethodReply &reply);
    static Decoded<MethodReply> decodeReply(const std::uint8_t *data, std::size_t size);
    static Decoded<MethodReply> decodeReply(const ByteBuffer &bytes) { return decodeReply(bytes.data(), bytes.size()); }
};
} // namespace engine
