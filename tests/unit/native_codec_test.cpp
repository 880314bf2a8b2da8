// The standard codec's byte format, its size and alignment rules, the envelopes, and how it
// copes with bytes that are no valid message.
#include "engine/standard_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace engine;

namespace
{
// Takes ints so that the tables can mix plain numbers, hex and character literals without casts;
// each value must fit in 0 to 255, since the cast would silently cut off the rest.
ByteBuffer bytes(std::initializer_list<int> values)
{
    ByteBuffer out;
    for (int value : values) {
        out.push_back(static_cast<std::uint8_t>(value));
    }
    return out;
}

ByteBuffer concat(std::initializer_list<ByteBuffer> parts)
{
    ByteBuffer out;
    for (const auto &part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// Gives the bare characters without type byte or size, so the caller has to put that header in
// front, as in { 7, 5 } before "hello".
ByteBuffer text(const std::string &value) { return ByteBuffer(value.begin(), value.end()); }

// One row is used in both directions. The name becomes part of the test's name, so it must be
// unique in its table and consist of letters and digits.
struct VectorCase {
    const char *name;
    EncodableValue value;
    ByteBuffer encoded;
};

class CodecVectors : public ::testing::TestWithParam<VectorCase>
{
};

TEST_P(CodecVectors, EncodesToTheExactBytesAndDecodesBack)
{
    const VectorCase &c = GetParam();
    EXPECT_EQ(StandardCodec::encode(c.value), c.encoded);
    const auto decoded = StandardCodec::decode(c.encoded);
    // Asserts rather than expects, because the next line dereferences the decoded value. The
    // decoder's reason is printed when it fails.
    ASSERT_TRUE(decoded) << decoded.error;
    EXPECT_TRUE(*decoded.value == c.value);
}

// 1.5 is 0x3ff8000000000000 as an IEEE 754 double, written here with the low byte first.
const ByteBuffer kOnePointFive = bytes({ 0, 0, 0, 0, 0, 0, 0xf8, 0x3f });

// Numbers are little-endian: 10090 is 0x276a, hence 0x6a, 0x27, 0, 0. Typed lists pad after their
// size: int32 data moves from offset 2 to 4, int64 and double data from 2 to 8, and an empty
// double list is padded just the same. In "alreadyAligned" the list header takes offsets 0 and 1,
// the int32 takes 2 to 6 and the double's type byte 7, so its data starts at 8 with no padding.
INSTANTIATE_TEST_SUITE_P(EveryType, CodecVectors,
    ::testing::Values(VectorCase { "null", EncodableValue(), bytes({ 0 }) },
        VectorCase { "true", EncodableValue(true), bytes({ 1 }) },
        VectorCase { "false", EncodableValue(false), bytes({ 2 }) },
        VectorCase { "int32", EncodableValue(std::int32_t { 10090 }), bytes({ 3, 0x6a, 0x27, 0, 0 }) },
        VectorCase { "negativeInt32", EncodableValue(std::int32_t { -2 }), bytes({ 3, 0xfe, 0xff, 0xff, 0xff }) },
        VectorCase {
            "int64", EncodableValue(std::int64_t { 0x0102030405060708 }), bytes({ 4, 8, 7, 6, 5, 4, 3, 2, 1 }) },
        // The type byte, then padding up to offset 8, then the double.
        VectorCase { "float64", EncodableValue(1.5), concat({ bytes({ 6, 0, 0, 0, 0, 0, 0, 0 }), kOnePointFive }) },
        VectorCase { "string", EncodableValue("hello"), concat({ bytes({ 7, 5 }), text("hello") }) },
        VectorCase { "utf8String", EncodableValue("代理"), bytes({ 7, 6, 0xe4, 0xbb, 0xa3, 0xe7, 0x90, 0x86 }) },
        VectorCase { "emptyString", EncodableValue(""), bytes({ 7, 0 }) },
        VectorCase { "uint8List", EncodableValue(std::vector<std::uint8_t> { 1, 255 }), bytes({ 8, 2, 1, 255 }) },
        VectorCase { "int32List", EncodableValue(std::vector<std::int32_t> { 1, -1 }),
            bytes({ 9, 2, 0, 0, 1, 0, 0, 0, 0xff, 0xff, 0xff, 0xff }) },
        VectorCase { "int64List", EncodableValue(std::vector<std::int64_t> { 2 }),
            bytes({ 10, 1, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0 }) },
        VectorCase { "float64List", EncodableValue(std::vector<double> { 1.5 }),
            concat({ bytes({ 11, 1, 0, 0, 0, 0, 0, 0 }), kOnePointFive }) },
        VectorCase { "emptyFloat64List", EncodableValue(std::vector<double> {}), bytes({ 11, 0, 0, 0, 0, 0, 0, 0 }) },
        VectorCase { "list", EncodableValue(EncodableList { std::int32_t { 1 }, "a" }),
            bytes({ 12, 2, 3, 1, 0, 0, 0, 7, 1, 'a' }) },
        VectorCase {
            "map", EncodableValue(EncodableMap { { "a", EncodableValue() } }), bytes({ 13, 1, 7, 1, 'a', 0 }) },
        // Alignment counts from the start of the buffer, not of the nested value: the double
        // after [12, 2, 1, 6] starts at offset 8, the int32 list's data after its size at 4.
        VectorCase { "nestedFloat64", EncodableValue(EncodableList { true, 1.5 }),
            concat({ bytes({ 12, 2, 1, 6, 0, 0, 0, 0 }), kOnePointFive }) },
        VectorCase { "nestedInt32List", EncodableValue(EncodableList { std::vector<std::int32_t> { 7 } }),
            bytes({ 12, 1, 9, 1, 7, 0, 0, 0 }) },
        VectorCase { "alreadyAligned", EncodableValue(EncodableList { std::int32_t { 0 }, 1.5 }),
            concat({ bytes({ 12, 2, 3, 0, 0, 0, 0, 6 }), kOnePointFive }) }),
    [](const auto &info) { return std::string(info.param.name); });

// The header is written for a string; the list check reuses only its size bytes.
struct SizeCase {
    std::size_t length;
    ByteBuffer header; // type byte and size
};

class CodecSizes : public ::testing::TestWithParam<SizeCase>
{
};

TEST_P(CodecSizes, UsesOneThreeOrFiveSizeBytes)
{
    const SizeCase &c = GetParam();
    const std::string payload(c.length, 'x');
    const ByteBuffer encoded = StandardCodec::encode(EncodableValue(payload));
    // Has to hold before the header is sliced off below, since a shorter buffer would put the end
    // iterator out of range.
    ASSERT_EQ(encoded.size(), c.header.size() + c.length);
    EXPECT_EQ(ByteBuffer(encoded.begin(), encoded.begin() + static_cast<long>(c.header.size())), c.header);
    const auto decoded = StandardCodec::decode(encoded);
    ASSERT_TRUE(decoded) << decoded.error;
    EXPECT_EQ(*decoded.value->getIf<std::string>(), payload);

    // The same rule for the number of list elements.
    const ByteBuffer list = StandardCodec::encode(EncodableValue(std::vector<std::uint8_t>(c.length, 1)));
    // Starts at index 1 because the type bytes differ, 8 for the byte list and 7 for the string.
    // Byte lists need no padding, so the size is directly comparable.
    EXPECT_EQ(ByteBuffer(list.begin() + 1, list.begin() + static_cast<long>(c.header.size())),
        ByteBuffer(c.header.begin() + 1, c.header.end()));
}

// Both sides of each switch. 253 is the largest size that fits in the single byte. From 254 on,
// that byte is the marker 254 followed by a uint16, so 254 itself becomes 254, 254, 0. 65536 no
// longer fits in 16 bits and becomes the marker 255 followed by the uint32 0, 0, 1, 0.
INSTANTIATE_TEST_SUITE_P(Boundaries, CodecSizes,
    ::testing::Values(SizeCase { 253, bytes({ 7, 253 }) }, SizeCase { 254, bytes({ 7, 254, 254, 0 }) },
        SizeCase { 65535, bytes({ 7, 254, 0xff, 0xff }) }, SizeCase { 65536, bytes({ 7, 255, 0, 0, 1, 0 }) }));

TEST(CodecValues, KeepIntegerWidthAndSpecialDoubles)
{
    // The same number 5 goes in with both widths, so a codec that picked the width by magnitude
    // would be caught.
    const EncodableValue values(EncodableList { std::int64_t { 5 }, std::int32_t { 5 },
        std::numeric_limits<double>::infinity(), -0.0, std::numeric_limits<std::int64_t>::min() });
    const auto decoded = StandardCodec::decode(StandardCodec::encode(values));
    ASSERT_TRUE(decoded);
    const auto &list = *decoded.value->getIf<EncodableList>();
    EXPECT_NE(list[0].getIf<std::int64_t>(), nullptr) << "a small int64 stays an int64";
    EXPECT_NE(list[1].getIf<std::int32_t>(), nullptr);
    EXPECT_TRUE(std::isinf(*list[2].getIf<double>()));
    // Checked by sign bit, because -0.0 compares equal to 0.0 and a lost sign would go unnoticed.
    EXPECT_TRUE(std::signbit(*list[3].getIf<double>()));
    EXPECT_EQ(list[4].integer(), std::numeric_limits<std::int64_t>::min());

    // Tested on its own by isnan, as a NaN is not equal to itself.
    const auto nan = StandardCodec::decode(StandardCodec::encode(EncodableValue(std::nan(""))));
    ASSERT_TRUE(nan);
    EXPECT_TRUE(std::isnan(*nan.value->getIf<double>()));
}

TEST(CodecEnvelopes, MethodCallIsTheNameThenTheArguments)
{
    // Listed with "port" first although the encoding has it second, so the test also covers the
    // reordering.
    const MethodCall call { "StartProxy",
        EncodableMap { { "port", std::int32_t { 10090 } }, { "bypassDomain", EncodableList {} } } };
    // Map entries come in key order: "bypassDomain" before "port".
    const ByteBuffer expected = concat({ bytes({ 7, 10 }), text("StartProxy"), bytes({ 13, 2, 7, 12 }),
        text("bypassDomain"), bytes({ 12, 0, 7, 4 }), text("port"), bytes({ 3, 0x6a, 0x27, 0, 0 }) });
    EXPECT_EQ(StandardCodec::encodeMethodCall(call), expected);
    const auto decoded = StandardCodec::decodeMethodCall(expected);
    ASSERT_TRUE(decoded) << decoded.error;
    EXPECT_EQ(decoded.value->method, "StartProxy");
    EXPECT_TRUE(decoded.value->arguments == call.arguments);

    // Missing arguments are still written, as a single null byte after the name; a call that ends
    // right after its name is rejected as malformed.
    const auto noArguments = StandardCodec::decodeMethodCall(StandardCodec::encodeMethodCall({ "stopProxy", {} }));
    ASSERT_TRUE(noArguments);
    EXPECT_TRUE(noArguments.value->arguments.isNull());
}

TEST(CodecEnvelopes, RepliesAreSuccessErrorOrEmpty)
{
    // The first byte is the envelope's tag, 0 for success and 1 for error. A success with a null
    // value is therefore two zero bytes and cannot be mistaken for the empty reply.
    EXPECT_EQ(StandardCodec::encodeSuccess(EncodableValue(true)), bytes({ 0, 1 }));
    EXPECT_EQ(StandardCodec::encodeSuccess(EncodableValue()), bytes({ 0, 0 }));
    // An error is the tag followed by three values: the code with its 13 characters, the message
    // with its 30, and the details, here null.
    const ByteBuffer error = concat({ bytes({ 1, 7, 13 }), text("UAC_CANCELLED"), bytes({ 7, 30 }),
        text("User cancelled the UAC prompt."), bytes({ 0 }) });
    EXPECT_EQ(StandardCodec::encodeError("UAC_CANCELLED", "User cancelled the UAC prompt.", EncodableValue()), error);
    // An absent message is written as null, one zero byte, and not as an empty string, which would
    // be 7, 0.
    EXPECT_EQ(StandardCodec::encodeError("X", std::nullopt, EncodableValue(std::int32_t { 1 })),
        bytes({ 1, 7, 1, 'X', 0, 3, 1, 0, 0, 0 }));

    auto decoded = StandardCodec::decodeReply(error);
    ASSERT_TRUE(decoded) << decoded.error;
    EXPECT_EQ(decoded.value->kind, MethodReply::Kind::error);
    EXPECT_EQ(decoded.value->errorCode, "UAC_CANCELLED");
    EXPECT_EQ(decoded.value->errorMessage, "User cancelled the UAC prompt.");

    // The way back: a null in the message's place decodes to no message at all rather than to an
    // empty one.
    decoded = StandardCodec::decodeReply(bytes({ 1, 7, 1, 'X', 0, 0 }));
    ASSERT_TRUE(decoded);
    EXPECT_FALSE(decoded.value->errorMessage.has_value());

    decoded = StandardCodec::decodeReply(bytes({ 0, 7, 2, 'o', 'k' }));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded.value->kind, MethodReply::Kind::success);
    EXPECT_EQ(*decoded.value->value.getIf<std::string>(), "ok");

    // Zero bytes are the whole encoding of "not implemented", so here an empty buffer is a valid
    // reply, while as a plain value it is an error.
    decoded = StandardCodec::decodeReply(ByteBuffer {});
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded.value->kind, MethodReply::Kind::notImplemented);
    EXPECT_TRUE(StandardCodec::encodeReply(MethodReply::notImplemented()).empty());
}

// The enum selects the decoder, since the same bytes can be fine for one and malformed for
// another: { 0 } is a valid null value but an incomplete success reply.
struct MalformedCase {
    const char *name;
    enum { value, call, reply } what;
    ByteBuffer input;
};

class CodecMalformed : public ::testing::TestWithParam<MalformedCase>
{
};

TEST_P(CodecMalformed, DecodesToAnErrorWithItsReason)
{
    const MalformedCase &c = GetParam();
    std::string error;
    // Starts as true so that a case which reached none of the decoders would fail the check at the
    // end.
    bool ok = true;
    switch (c.what) {
    case MalformedCase::value: {
        const auto decoded = StandardCodec::decode(c.input);
        // The three decoders return different result types, so each branch copies the outcome into
        // the shared variables before its result goes out of scope.
        ok = static_cast<bool>(decoded);
        error = decoded.error;
        break;
    }
    case MalformedCase::call: {
        const auto decoded = StandardCodec::decodeMethodCall(c.input);
        ok = static_cast<bool>(decoded);
        error = decoded.error;
        break;
    }
    case MalformedCase::reply: {
        const auto decoded = StandardCodec::decodeReply(c.input);
        ok = static_cast<bool>(decoded);
        error = decoded.error;
        break;
    }
    }
    EXPECT_FALSE(ok);
    // A failure must also say why; a false result with an empty reason counts as a defect.
    EXPECT_FALSE(error.empty());
}

// Builds lists of one element inside each other around a null: depth 2 gives 12, 1, 12, 1, 0. The
// bytes are well formed at each depth, so only the depth limit can be the reason for a rejection.
ByteBuffer nested(int depth)
{
    ByteBuffer out;
    for (int i = 0; i < depth; ++i) {
        out.push_back(12);
        out.push_back(1);
    }
    out.push_back(0);
    return out;
}

// The huge sizes claim 2147483647 elements with a byte or two left, so a count has to be checked
// against the remaining data before memory is set aside for it; for int64 elements the byte count
// even exceeds 32 bits. "typedListShort" needs 8 data bytes after the padding and has 4.
// "trailingBytes" is a complete null with one byte too many, so decoding must use up the whole
// input.
INSTANTIATE_TEST_SUITE_P(Cases, CodecMalformed,
    ::testing::Values(MalformedCase { "empty", MalformedCase::value, {} },
        MalformedCase { "unknownType5", MalformedCase::value, bytes({ 5, 0 }) },
        MalformedCase { "unknownType14", MalformedCase::value, bytes({ 14 }) },
        MalformedCase { "truncatedInt32", MalformedCase::value, bytes({ 3, 1, 0 }) },
        MalformedCase { "truncatedInt64", MalformedCase::value, bytes({ 4, 1, 0, 0, 0, 0, 0, 0 }) },
        MalformedCase { "missingFloatPadding", MalformedCase::value, bytes({ 6, 0, 0 }) },
        MalformedCase { "truncatedFloat", MalformedCase::value, bytes({ 6, 0, 0, 0, 0, 0, 0, 0, 1 }) },
        MalformedCase { "stringLongerThanData", MalformedCase::value, bytes({ 7, 5, 'a' }) },
        MalformedCase { "missingUint16Size", MalformedCase::value, bytes({ 7, 254, 1 }) },
        MalformedCase { "missingUint32Size", MalformedCase::value, bytes({ 7, 255, 1, 0 }) },
        MalformedCase { "hugeListCount", MalformedCase::value, bytes({ 12, 255, 0xff, 0xff, 0xff, 0x7f, 0 }) },
        MalformedCase { "hugeTypedList", MalformedCase::value, bytes({ 10, 255, 0xff, 0xff, 0xff, 0x7f, 0, 0 }) },
        MalformedCase { "typedListShort", MalformedCase::value, bytes({ 9, 2, 0, 0, 1, 0, 0, 0 }) },
        MalformedCase { "mapMissingValue", MalformedCase::value, bytes({ 13, 1, 7, 1, 'a' }) },
        MalformedCase { "trailingBytes", MalformedCase::value, bytes({ 0, 0 }) },
        MalformedCase { "nestedTooDeeply", MalformedCase::value, nested(StandardCodec::kMaxDepth + 1) },
        MalformedCase { "callNameNotString", MalformedCase::call, bytes({ 3, 1, 0, 0, 0, 0 }) },
        MalformedCase { "callWithoutArguments", MalformedCase::call, bytes({ 7, 1, 'm' }) },
        MalformedCase { "replyUnknownTag", MalformedCase::reply, bytes({ 2, 0 }) },
        MalformedCase { "replySuccessWithoutValue", MalformedCase::reply, bytes({ 0 }) },
        MalformedCase { "replyErrorCodeNotString", MalformedCase::reply, bytes({ 1, 3, 1, 0, 0, 0, 0, 0 }) },
        MalformedCase { "replyErrorMessageNumber", MalformedCase::reply, bytes({ 1, 7, 1, 'X', 1, 0 }) },
        MalformedCase { "replyErrorWithoutDetails", MalformedCase::reply, bytes({ 1, 7, 1, 'X', 0 }) }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(CodecMalformed, AcceptsNestingUpToTheLimit)
{
    // Counterpart to "nestedTooDeeply": kMaxDepth itself is still accepted and one level more is
    // not.
    EXPECT_TRUE(StandardCodec::decode(nested(StandardCodec::kMaxDepth)));
}

// Random and mutated bytes: every input decodes to a value or to an error, and whatever
// decodes encodes again into bytes that decode to the same thing.
TEST(CodecRandomInput, NeverCrashesAndDecodedValuesRoundTrip)
{
    // The fixed seed makes each run see the same inputs, so a failing round can be repeated. The
    // values are reduced with % because the output of mt19937 is fixed by the standard, while that
    // of the library's distributions is not.
    std::mt19937 random(20240611);
    // Valid messages to damage: a call, a list with padded numbers and a nested map, and an error
    // envelope. Small edits to them get past the first checks more often than random bytes do.
    const std::vector<ByteBuffer> seeds {
        StandardCodec::encodeMethodCall({ "StartProxy",
            EncodableMap { { "port", std::int32_t { 10090 } }, { "bypassDomain", EncodableList {} } } }),
        StandardCodec::encode(EncodableList { 1.5, std::vector<std::int32_t> { 1, 2 }, std::vector<double> { 3.0 }, "x",
            EncodableMap { { "k", true } } }),
        StandardCodec::encodeError("UAC_CANCELLED", "m", EncodableList { std::int64_t { 1 } }),
    };
    int decodedValues = 0;
    for (int round = 0; round < 20000; ++round) {
        ByteBuffer input;
        if (round % 2 == 0) {
            // Mostly type bytes and small sizes, so that the decoder goes deep.
            const std::size_t length = random() % 48;
            // The length is 0 to 47, so the empty input takes part as well.
            for (std::size_t i = 0; i < length; ++i) {
                // About three bytes in four are below 16, the range that holds the type bytes 0 to
                // 13; the rest can be anything, including the size markers 254 and 255.
                input.push_back(static_cast<std::uint8_t>(random() % 4 == 0 ? random() % 256 : random() % 16));
            }
        } else {
            input = seeds[random() % seeds.size()];
            const int edits = 1 + static_cast<int>(random() % 4);
            // One to four edits. The loop also stops when a cut has emptied the input, because the
            // modulo by its size would then be a division by zero.
            for (int e = 0; e < edits && !input.empty(); ++e) {
                const std::size_t at = random() % input.size();
                switch (random() % 3) {
                case 0:
                    input[at] = static_cast<std::uint8_t>(random() % 256);
                    break;
                case 1:
                    // Cuts the input before the chosen position, so position 0 leaves nothing.
                    input.resize(at);
                    break;
                default:
                    input.insert(input.begin() + static_cast<long>(at), static_cast<std::uint8_t>(random() % 256));
                }
            }
        }

        const auto value = StandardCodec::decode(input);
        // Exactly one of the two must hold: a value with no error text, or no value and a reason.
        ASSERT_NE(static_cast<bool>(value), !value.error.empty());
        if (value) {
            ++decodedValues;
            // The new bytes are not compared with the input, as an input may decode without being
            // in the form the encoder writes. They are the reference for the second round.
            const ByteBuffer again = StandardCodec::encode(*value.value);
            const auto second = StandardCodec::decode(again);
            ASSERT_TRUE(second) << second.error;
            // Compares encodings instead of values, because a decoded NaN would make equal values
            // compare as different.
            ASSERT_EQ(StandardCodec::encode(*second.value), again);
        }
        // The same bytes also go through the two envelope decoders, which are checked only for
        // giving either a result or a reason.
        const auto call = StandardCodec::decodeMethodCall(input);
        ASSERT_NE(static_cast<bool>(call), !call.error.empty());
        const auto reply = StandardCodec::decodeReply(input);
        ASSERT_NE(static_cast<bool>(reply), !reply.error.empty());
    }
    // Without this, a generator whose inputs were all rejected would pass while the round trip
    // above was never tried.
    EXPECT_GT(decodedValues, 100) << "the generator should reach valid values too";
}
} // namespace
