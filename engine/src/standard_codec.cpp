/*
 * Turns values, method calls and reply envelopes into bytes and back. Writer appends to a buffer
 * and Reader walks over borrowed bytes; the two mirror each other, so a change to the layout in
 * one needs the same change in the other. Both count alignment from the start of the whole
 * message, which means that a tag or method name in front of a value changes its padding. Reader
 * keeps its first error, and decoding ends in finish, which also refuses leftover bytes; only an
 * empty reply skips it.
 */
#include "engine/standard_codec.h"

#include <bit>
#include <cstring>
#include <limits>
#include <type_traits>

namespace engine
{
namespace
{
// Refers to the caller's buffer, which has to outlive it. The buffer's size serves as the write
// position, so a Writer may continue a buffer that already holds bytes.
class Writer
{
public:
    explicit Writer(ByteBuffer &out)
        : m_out(out)
    {
    }

    void byte(std::uint8_t value) { m_out.push_back(value); }

    // An int32 of 300 is written as the bytes 2C 01 00 00. No padding is added here; callers that
    // need it call align first.
    template <typename T> void number(T value)
    {
        static_assert(std::is_arithmetic_v<T>);
        std::uint8_t raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        // Written byte by byte from the least significant end so that the format does not
        // depend on the machine's byte order.
        if constexpr (std::endian::native == std::endian::big) {
            for (std::size_t i = sizeof(T); i-- > 0;) {
                byte(raw[i]);
            }
        } else {
            m_out.insert(m_out.end(), raw, raw + sizeof(T));
        }
    }

    // 254 and 255 mark the longer forms, so a single byte reaches only to 253. In hex, 253 is FD,
    // 254 is FE FE 00, and 65536 is FF 00 00 01 00.
    void size(std::size_t count)
    {
        if (count < 254) {
            byte(static_cast<std::uint8_t>(count));
        } else if (count <= 0xffff) {
            byte(254);
            number(static_cast<std::uint16_t>(count));
        } else {
            byte(255);
            number(static_cast<std::uint32_t>(count));
        }
    }

    // A float64 at the start of a buffer has its type byte at 0, so seven zero bytes follow and
    // the number starts at 8. After a one-byte envelope tag it would be six.
    void align(std::size_t alignment)
    {
        while (m_out.size() % alignment != 0) {
            byte(0);
        }
    }

    // The padding comes after the size, and also for an empty list, because Reader skips it before
    // it looks at the count. Two int32 elements at the start of a buffer take type, size, two
    // padding bytes and then eight bytes from offset 4.
    template <typename T> void typedList(const std::vector<T> &list)
    {
        size(list.size());
        align(sizeof(T));
        for (const T &element : list) {
            number(element);
        }
    }

    void value(const EncodableValue &value)
    {
        // The type held in the variant selects the write overload. Lists and maps call value again
        // for their elements, so nesting here is recursion.
        std::visit([this](const auto &item) { write(item); }, value.variant());
    }

private:
    void write(const std::monostate &) { byte(StandardCodec::kNull); }
    void write(bool flag) { byte(flag ? StandardCodec::kTrue : StandardCodec::kFalse); }
    void write(std::int32_t number32)
    {
        byte(StandardCodec::kInt32);
        number(number32);
    }
    void write(std::int64_t number64)
    {
        byte(StandardCodec::kInt64);
        number(number64);
    }
    // Among the single numbers only this one is padded; int32 and int64 follow their type byte
    // directly.
    void write(double real)
    {
        byte(StandardCodec::kFloat64);
        align(8);
        number(real);
    }
    void write(const std::string &text)
    {
        byte(StandardCodec::kString);
        // Counts bytes, not characters: a two-byte UTF-8 letter adds 2.
        size(text.size());
        m_out.insert(m_out.end(), text.begin(), text.end());
    }
    void write(const std::vector<std::uint8_t> &bytes)
    {
        byte(StandardCodec::kUInt8List);
        size(bytes.size());
        m_out.insert(m_out.end(), bytes.begin(), bytes.end());
    }
    void write(const std::vector<std::int32_t> &list)
    {
        byte(StandardCodec::kInt32List);
        typedList(list);
    }
    void write(const std::vector<std::int64_t> &list)
    {
        byte(StandardCodec::kInt64List);
        typedList(list);
    }
    void write(const std::vector<double> &list)
    {
        byte(StandardCodec::kFloat64List);
        typedList(list);
    }
    void write(const EncodableList &list)
    {
        byte(StandardCodec::kList);
        size(list.size());
        for (const auto &element : list) {
            value(element);
        }
    }
    void write(const EncodableMap &map)
    {
        byte(StandardCodec::kMap);
        // Counts pairs, so a size of 2 is followed by four values, each key directly before its
        // entry.
        size(map.size());
        for (const auto &[key, entry] : map) {
            value(key);
            value(entry);
        }
    }

    ByteBuffer &m_out;
};

// Reads one value at a time; the first problem stops it and is kept as the error text.
class Reader
{
public:
    // The bytes are borrowed and have to outlive the Reader.
    Reader(const std::uint8_t *data, std::size_t size)
        : m_data(data)
        , m_size(size)
    {
    }

    [[nodiscard]] bool atEnd() const { return m_position == m_size; }
    // Cannot wrap around, because the reading methods compare with it before they advance
    // m_position, which therefore stays at or below m_size.
    [[nodiscard]] std::size_t remaining() const { return m_size - m_position; }
    [[nodiscard]] std::size_t position() const { return m_position; }
    [[nodiscard]] const std::string &error() const { return m_error; }
    // An empty text means no failure. This works because fail adds the position, so the text is
    // not empty even when the reason is.
    [[nodiscard]] bool failed() const { return !m_error.empty(); }

    // Returns false so that a reading method can fail and return in one statement. Later failures
    // leave the first text in place, for example "unexpected end of data at byte 5".
    bool fail(const std::string &why)
    {
        if (m_error.empty()) {
            m_error = why + " at byte " + std::to_string(m_position);
        }
        return false;
    }

    bool byte(std::uint8_t &out)
    {
        if (remaining() < 1) {
            return fail("unexpected end of data");
        }
        out = m_data[m_position++];
        return true;
    }

    template <typename T> bool number(T &out)
    {
        if (remaining() < sizeof(T)) {
            return fail("unexpected end of data");
        }
        // Goes through a local array because the input may lie at any address, where reading a T
        // directly could be misaligned.
        std::uint8_t raw[sizeof(T)];
        if constexpr (std::endian::native == std::endian::big) {
            for (std::size_t i = 0; i < sizeof(T); ++i) {
                raw[sizeof(T) - 1 - i] = m_data[m_position + i];
            }
        } else {
            std::memcpy(raw, m_data + m_position, sizeof(T));
        }
        std::memcpy(&out, raw, sizeof(T));
        m_position += sizeof(T);
        return true;
    }

    // Reads the three forms that Writer::size produces, but does not insist on the shortest one:
    // FE 05 00 is accepted as 5.
    bool size(std::size_t &out)
    {
        std::uint8_t first = 0;
        if (!byte(first)) {
            return false;
        }
        if (first < 254) {
            out = first;
        } else if (first == 254) {
            std::uint16_t count = 0;
            if (!number(count)) {
                return false;
            }
            out = count;
        } else {
            std::uint32_t count = 0;
            if (!number(count)) {
                return false;
            }
            out = count;
        }
        return true;
    }

    bool align(std::size_t alignment)
    {
        // The outer remainder turns a full step into none: at position 8 with alignment 8 the
        // inner result is 8 and the padding 0, at position 1 it is 7. The skipped bytes are not
        // checked for being zero.
        const std::size_t padding = (alignment - m_position % alignment) % alignment;
        if (remaining() < padding) {
            return fail("unexpected end of data in alignment padding");
        }
        m_position += padding;
        return true;
    }

    // Hands out a pointer into the input instead of a copy, so callers copy what they need while
    // the input is still there.
    bool bytes(std::size_t count, const std::uint8_t *&out)
    {
        if (remaining() < count) {
            return fail("declared size " + std::to_string(count) + " exceeds the data");
        }
        out = m_data + m_position;
        m_position += count;
        return true;
    }

    // The limit divides the remaining bytes instead of multiplying the count, which could
    // overflow. With 10 bytes left, an int32 list may declare at most 2 elements.
    template <typename T> bool typedList(std::vector<T> &out)
    {
        std::size_t count = 0;
        if (!size(count) || !align(sizeof(T))) {
            return false;
        }
        // Checked before allocating, so a forged size cannot ask for gigabytes.
        if (count > remaining() / sizeof(T)) {
            return fail("declared size " + std::to_string(count) + " exceeds the data");
        }
        out.resize(count);
        // The result of number is ignored because the check above has shown that the bytes for all
        // elements are present.
        for (auto &element : out) {
            number(element);
        }
        return true;
    }

    // Reads one value with everything inside it. `depth` is 0 for the outermost value and grows by
    // one per enclosing list or map, so 128 is still read and 129 is refused. `out` is assigned
    // only once the value is complete and keeps its old content on failure.
    bool value(EncodableValue &out, int depth)
    {
        if (depth > StandardCodec::kMaxDepth) {
            return fail("values nested too deeply");
        }
        std::uint8_t type = 0;
        if (!byte(type)) {
            return false;
        }
        switch (type) {
        case StandardCodec::kNull:
            out = EncodableValue();
            return true;
        case StandardCodec::kTrue:
            out = EncodableValue(true);
            return true;
        case StandardCodec::kFalse:
            out = EncodableValue(false);
            return true;
        case StandardCodec::kInt32: {
            std::int32_t number32 = 0;
            if (!number(number32)) {
                return false;
            }
            out = EncodableValue(number32);
            return true;
        }
        case StandardCodec::kInt64: {
            std::int64_t number64 = 0;
            if (!number(number64)) {
                return false;
            }
            out = EncodableValue(number64);
            return true;
        }
        case StandardCodec::kFloat64: {
            double real = 0;
            if (!align(8) || !number(real)) {
                return false;
            }
            out = EncodableValue(real);
            return true;
        }
        case StandardCodec::kString: {
            std::size_t count = 0;
            const std::uint8_t *start = nullptr;
            if (!size(count) || !bytes(count, start)) {
                return false;
            }
            // Built with an explicit length, so null bytes inside the text survive. The bytes are
            // not checked for being valid UTF-8.
            out = EncodableValue(std::string(reinterpret_cast<const char *>(start), count));
            return true;
        }
        case StandardCodec::kUInt8List: {
            std::size_t count = 0;
            const std::uint8_t *start = nullptr;
            if (!size(count) || !bytes(count, start)) {
                return false;
            }
            out = EncodableValue(std::vector<std::uint8_t>(start, start + count));
            return true;
        }
        case StandardCodec::kInt32List:
            return typedValue<std::int32_t>(out);
        case StandardCodec::kInt64List:
            return typedValue<std::int64_t>(out);
        case StandardCodec::kFloat64List:
            return typedValue<double>(out);
        case StandardCodec::kList: {
            std::size_t count = 0;
            if (!size(count)) {
                return false;
            }
            // Every element takes at least its type byte.
            if (count > remaining()) {
                return fail("declared size " + std::to_string(count) + " exceeds the data");
            }
            EncodableList list;
            // Reserving is bounded by the check above: the count cannot exceed the number of bytes
            // left.
            list.reserve(count);
            for (std::size_t i = 0; i < count; ++i) {
                EncodableValue element;
                if (!value(element, depth + 1)) {
                    return false;
                }
                list.push_back(std::move(element));
            }
            out = EncodableValue(std::move(list));
            return true;
        }
        case StandardCodec::kMap: {
            std::size_t count = 0;
            if (!size(count)) {
                return false;
            }
            // A pair takes at least two type bytes, one for the key and one for the entry, hence
            // the half: with 5 bytes left at most 2 pairs can be declared.
            if (count > remaining() / 2) {
                return fail("declared size " + std::to_string(count) + " exceeds the data");
            }
            EncodableMap map;
            for (std::size_t i = 0; i < count; ++i) {
                EncodableValue key;
                EncodableValue entry;
                if (!value(key, depth + 1) || !value(entry, depth + 1)) {
                    return false;
                }
                // When a key occurs twice the later entry wins, so the map may end up smaller than
                // the declared count.
                map.insert_or_assign(std::move(key), std::move(entry));
            }
            out = EncodableValue(std::move(map));
            return true;
        }
        default:
            // Steps back onto the type byte so that the error names its offset: a first byte of 5
            // gives "unknown type 5 at byte 0".
            --m_position;
            return fail("unknown type " + std::to_string(type));
        }
    }

private:
    // Reads into a local list first, so a failure does not touch `out`.
    template <typename T> bool typedValue(EncodableValue &out)
    {
        std::vector<T> list;
        if (!typedList(list)) {
            return false;
        }
        out = EncodableValue(std::move(list));
        return true;
    }

    const std::uint8_t *m_data;
    std::size_t m_size;
    std::size_t m_position = 0;
    std::string m_error;
};

// Closes a decoding: true only if nothing failed and all bytes were used. An earlier error is
// kept, since leftover bytes are then only its consequence. Decoding 00 00 as one value reads a
// null and fails with "1 unexpected trailing bytes at byte 1".
bool finish(Reader &reader)
{
    if (!reader.failed() && !reader.atEnd()) {
        return reader.fail(std::to_string(reader.remaining()) + " unexpected trailing bytes");
    }
    return !reader.failed();
}
} // namespace

// Gives a value as text for people, not for reading back: quotes inside strings are not escaped.
// Lists and maps call it again for their contents.
std::string describe(const EncodableValue &value)
{
    return std::visit(
        [](const auto &item) -> std::string {
            using T = std::decay_t<decltype(item)>;
            // Puts the separator in front of all elements but the first, so an empty list becomes
            // "[]".
            const auto join = [](const auto &list, auto render) {
                std::string out = "[";
                for (std::size_t i = 0; i < list.size(); ++i) {
                    out += (i ? ", " : "") + render(list[i]);
                }
                return out + "]";
            };
            // The order matters for bool: it counts as arithmetic too, and the later number branch
            // would print it as 1 or 0.
            if constexpr (std::is_same_v<T, std::monostate>) {
                return "null";
            } else if constexpr (std::is_same_v<T, bool>) {
                return item ? "true" : "false";
            } else if constexpr (std::is_same_v<T, std::string>) {
                return "\"" + item + "\"";
            } else if constexpr (std::is_same_v<T, EncodableList>) {
                return join(item, [](const EncodableValue &element) { return describe(element); });
            } else if constexpr (std::is_same_v<T, EncodableMap>) {
                std::string out = "{";
                bool first = true;
                for (const auto &[key, entry] : item) {
                    out += (first ? "" : ", ") + describe(key) + ": " + describe(entry);
                    first = false;
                }
                return out + "}";
            } else if constexpr (std::is_arithmetic_v<T>) {
                return std::to_string(item);
            } else {
                // What is left are the typed lists. Bytes are printed as numbers and not as
                // characters, because to_string widens them to int.
                return join(item, [](auto element) { return std::to_string(element); });
            }
        },
        value.variant());
}

ByteBuffer StandardCodec::encode(const EncodableValue &value)
{
    ByteBuffer out;
    Writer(out).value(value);
    return out;
}

Decoded<EncodableValue> StandardCodec::decode(const std::uint8_t *data, std::size_t size)
{
    Reader reader(data, size);
    EncodableValue value;
    // The result can be ignored because Reader remembers the failure and finish asks for it.
    reader.value(value, 0);
    if (!finish(reader)) {
        return Decoded<EncodableValue>::failure(reader.error());
    }
    return { std::move(value), {} };
}

// A call of "ab" with null arguments becomes 07 02 61 62 00. Both values go into one buffer, so
// padding in the arguments depends on the length of the name.
ByteBuffer StandardCodec::encodeMethodCall(const MethodCall &call)
{
    ByteBuffer out;
    Writer writer(out);
    writer.value(EncodableValue(call.method));
    writer.value(call.arguments);
    return out;
}

Decoded<MethodCall> StandardCodec::decodeMethodCall(const std::uint8_t *data, std::size_t size)
{
    Reader reader(data, size);
    EncodableValue name;
    EncodableValue arguments;
    if (reader.value(name, 0) && !name.getIf<std::string>()) {
        reader.fail("method name is not a string");
    }
    // Reader does not refuse to go on after a failure, so each further step has to ask first. The
    // arguments are not optional: a message that ends after the name fails here with "unexpected
    // end of data".
    if (!reader.failed()) {
        reader.value(arguments, 0);
    }
    if (!finish(reader)) {
        return Decoded<MethodCall>::failure(reader.error());
    }
    // The name can be dereferenced without a test, since finish would have returned false if it
    // were no string.
    return { MethodCall { *name.getIf<std::string>(), std::move(arguments) }, {} };
}

ByteBuffer StandardCodec::encodeSuccess(const EncodableValue &value)
{
    // The braces make a buffer with the single byte 0, the success tag, and not an empty one. The
    // tag counts for alignment, as it does when decodeReply reads it with the same Reader as the
    // value.
    ByteBuffer out { 0 };
    Writer(out).value(value);
    return out;
}

// Writes all three parts even when they are empty, because decodeReply expects each of them. Code
// "E" without message or details gives 01 07 01 45 00 00.
ByteBuffer StandardCodec::encodeError(
    const std::string &code, const std::optional<std::string> &message, const EncodableValue &details)
{
    ByteBuffer out { 1 };
    Writer writer(out);
    writer.value(EncodableValue(code));
    writer.value(message ? EncodableValue(*message) : EncodableValue());
    writer.value(details);
    return out;
}

ByteBuffer StandardCodec::encodeReply(const MethodReply &reply)
{
    switch (reply.kind) {
    case MethodReply::Kind::success:
        return encodeSuccess(reply.value);
    case MethodReply::Kind::error:
        return encodeError(reply.errorCode, reply.errorMessage, reply.errorDetails);
    case MethodReply::Kind::notImplemented:
        break;
    }
    // The empty buffer is itself the answer "not implemented", which decodeReply recognises by its
    // size.
    return {};
}

Decoded<MethodReply> StandardCodec::decodeReply(const std::uint8_t *data, std::size_t size)
{
    // Tested before the data is touched, because the pointer may be null here: Host::deliver
    // answers with null and 0 when a channel has no handler.
    if (size == 0) {
        return { MethodReply::notImplemented(), {} };
    }
    Reader reader(data, size);
    std::uint8_t tag = 0;
    // Cannot fail, since at least one byte is present.
    reader.byte(tag);
    MethodReply reply;
    if (tag == 0) {
        reply.kind = MethodReply::Kind::success;
        reader.value(reply.value, 0);
    } else if (tag == 1) {
        reply.kind = MethodReply::Kind::error;
        EncodableValue code;
        EncodableValue message;
        if (reader.value(code, 0) && !code.getIf<std::string>()) {
            reader.fail("error code is not a string");
        }
        // The chain stops at the first failure, and the message is examined only after it was read
        // completely. A null is allowed and leaves errorMessage without a value.
        if (!reader.failed() && reader.value(message, 0) && !message.isNull() && !message.getIf<std::string>()) {
            reader.fail("error message is neither a string nor null");
        }
        if (!reader.failed()) {
            reader.value(reply.errorDetails, 0);
        }
        // Only here is it certain that the code is a string, so it is dereferenced no earlier.
        if (!reader.failed()) {
            reply.errorCode = *code.getIf<std::string>();
            if (const auto *text = message.getIf<std::string>()) {
                reply.errorMessage = *text;
            }
        }
    } else {
        // The tag has already been consumed, so a tag of 2 is reported as "unknown reply envelope
        // 2 at byte 1". Bytes after it are not reported separately, because finish keeps this
        // error.
        reader.fail("unknown reply envelope " + std::to_string(tag));
    }
    if (!finish(reader)) {
        return Decoded<MethodReply>::failure(reader.error());
    }
    return { std::move(reply), {} };
}
} // namespace engine
