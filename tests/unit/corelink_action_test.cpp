/*
 * Pins down the JSON messages of actions and their results, from encoding to the cutting of a byte
 * stream. Incoming bytes go through ActionFrameReader::feed, which hands out message texts; once
 * parsed, ActionResult::fromJson accepts or rejects them, and dataAsBool and dataAsText read the
 * payload. The reader alone carries state from call to call, so the chunks of one stream must go
 * to the same reader in order.
 */
#include "app/models/action.h"
#include "app/models/action_frame_reader.h"

#include <gtest/gtest.h>

namespace
{
// Lists the keys in iteration order, which lets the tests check the order on the wire. This relies
// on Json keeping insertion order: method, data, id is not alphabetical.
std::vector<std::string> keysOf(const Json &object)
{
    std::vector<std::string> keys;
    for (const auto &[key, value] : object.items()) {
        keys.push_back(key);
    }
    return keys;
}

TEST(ActionMethodNames, WireNamesFollowTheContractOrderAndRoundTrip)
{
    EXPECT_EQ(actionMethodName(ActionMethod::message), QStringLiteral("message"));
    // The two fixed numbers catch a method inserted or removed ahead of them, which would shift
    // the later values.
    EXPECT_EQ(static_cast<int>(ActionMethod::getTraffic), 10);
    EXPECT_EQ(static_cast<int>(ActionMethod::getCurrentProfileName), 37);
    EXPECT_EQ(actionMethodText(ActionMethod::getTraffic), QStringLiteral("ActionMethod.getTraffic"));
    // The walk needs values without gaps from 0 to 37. A method added after getCurrentProfileName
    // is not covered until this bound moves.
    for (int i = 0; i <= static_cast<int>(ActionMethod::getCurrentProfileName); ++i) {
        const auto method = static_cast<ActionMethod>(i);
        EXPECT_EQ(actionMethodFromName(actionMethodName(method).toStdString()), method);
    }
    EXPECT_FALSE(actionMethodFromName("GetTraffic"));
    EXPECT_FALSE(actionMethodFromName(""));
}

TEST(ActionEncoding, KeysInOrderAndDataLeftOutWhenAbsent)
{
    const Action withData { ActionMethod::initClash, QStringLiteral("/home/主目录"), QStringLiteral("id-1") };
    EXPECT_EQ(keysOf(withData.toJson()), (std::vector<std::string> { "method", "data", "id" }));
    EXPECT_EQ(withData.toJsonText(), QStringLiteral(R"({"method":"initClash","data":"/home/主目录","id":"id-1"})"));

    const Action withoutData { ActionMethod::getTraffic, std::nullopt, QStringLiteral("id-2") };
    EXPECT_EQ(withoutData.toJsonText(), QStringLiteral(R"({"method":"getTraffic","id":"id-2"})"));
    // Empty data is still data: the start probe sends "".
    EXPECT_EQ((Action { ActionMethod::getIsRunning, QString(), QStringLiteral("x") }).toJsonText(),
        QStringLiteral(R"({"method":"getIsRunning","data":"","id":"x"})"));
}

TEST(ActionResultDecoding, AcceptsKnownMethodsOnly)
{
    const auto reply = ActionResult::fromJson(Json::parse(R"({"method":"getTraffic","data":{"up":1},"id":"a"})"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->method, ActionMethod::getTraffic);
    EXPECT_EQ(reply->id, QStringLiteral("a"));
    EXPECT_EQ(reply->dataAsText(), QStringLiteral(R"({"up":1})"));

    const auto event = ActionResult::fromJson(Json::parse(R"({"method":"message","data":"{}"})"));
    ASSERT_TRUE(event);
    EXPECT_EQ(event->id, QString()) << "a message without id reads as id \"\"";
}

TEST(ActionResultDecoding, RejectsWhatIsNotAResult)
{
    // In turn: a misspelt method, no method, a method that is not text, an array and a bare
    // string. Valid JSON of the wrong shape must give an empty result.
    for (const char *text : { R"({"method":"getTrafic","id":"a"})", R"({"data":1,"id":"a"})", R"({"method":3})",
             R"([1,2])", R"("getTraffic")" }) {
        EXPECT_FALSE(ActionResult::fromJson(Json::parse(text))) << text;
    }
    const auto numericId = ActionResult::fromJson(Json::parse(R"({"method":"forceGc","data":true,"id":7})"));
    ASSERT_TRUE(numericId);
    EXPECT_EQ(numericId->id, QStringLiteral("7"));
}

TEST(ActionResultErrors, CarryTheFailureTextAndReadAsTrueAndAsJsonText)
{
    // An error result still reads as true, because its data is an object and objects count as
    // true. A caller must look at the success field to notice the failure.
    const ActionResult error
        = ActionResult::error(ActionMethod::getTraffic, QStringLiteral("请求超时"), QStringLiteral("id"));
    EXPECT_EQ(keysOf(*error.data), (std::vector<std::string> { "success", "error" }));
    EXPECT_TRUE(error.dataAsBool());
    EXPECT_EQ(error.dataAsText(), QStringLiteral(R"({"success":false,"error":"请求超时"})"));
    EXPECT_EQ(error.toString(), QStringLiteral(R"(方法=getTraffic, 数据={"success":false,"error":"请求超时"}, ID=id)"));
}

struct Reading {
    const char *data; // JSON, or nullptr for absent
    bool asBool;
    const char *asText;
};

TEST(ActionResultReadings, FollowTheTypedReadingRules)
{
    // Text is true for "1" or "true" in either case, so "yes" is false. Numbers are true unless
    // zero, and an array is true even when empty. As text, strings lose their quotes while 0.0
    // keeps its decimal.
    const std::vector<Reading> cases {
        { nullptr, false, "" },
        { "true", true, "true" },
        { "false", false, "false" },
        { R"("TRUE")", true, "TRUE" },
        { R"("1")", true, "1" },
        { R"("yes")", false, "yes" },
        { R"("")", false, "" },
        { "0", false, "0" },
        { "2", true, "2" },
        { "0.0", false, "0.0" },
        { "-1.5", true, "-1.5" },
        { R"({"up":1,"down":2})", true, R"({"up":1,"down":2})" },
        { "[]", true, "[]" },
        { "null", false, "" },
    };
    for (const auto &row : cases) {
        Json message = Json::object();
        message["method"] = "getTraffic";
        // A null pointer leaves the key out, while the "null" row stores a JSON null; both must
        // read alike.
        if (row.data) {
            message["data"] = Json::parse(row.data);
        }
        const auto result = ActionResult::fromJson(message);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->dataAsBool(), row.asBool) << (row.data ? row.data : "absent");
        EXPECT_EQ(result->dataAsText(), QString::fromUtf8(row.asText)) << (row.data ? row.data : "absent");
    }
}

// ---- Framing ----

struct FramingCase {
    const char *name;
    // Left empty, it makes the test feed the shared reply one byte at a time.
    std::vector<QByteArray> chunks;
    QStringList messages;
    // What the reader must still hold, byte for byte, after the last chunk.
    QByteArray remaining;
};

TEST(ActionFrameReader, CutsMessagesHoweverTheChunksFall)
{
    const QByteArray reply = QStringLiteral(R"({"method":"changeProxy","data":"配置尚未加载","id":"z"})").toUtf8();
    // The character takes three bytes, so adding 1 cuts after its first. Decoding each chunk
    // separately would damage it; the bytes have to be joined first.
    const qsizetype insideCharacter = reply.indexOf("\xe9\x85\x8d") + 1; // inside the first character
    // A complete object is handed out even without a line feed, but {"a":{"b":1} has two opening
    // braces and one closing, so it waits. When the line feed follows later, as in the bytewise
    // case, it must not add an empty message.
    const std::vector<FramingCase> cases {
        { "two in one chunk, the second without line feed",
            { R"({"method":"getTraffic","id":"1"})"
              "\n"
              R"({"method":"forceGc","id":"2"})" },
            { QStringLiteral(R"({"method":"getTraffic","id":"1"})"),
                QStringLiteral(R"({"method":"forceGc","id":"2"})") },
            {} },
        { "split inside a multi-byte character", { reply.left(insideCharacter), reply.mid(insideCharacter) + '\n' },
            { QString::fromUtf8(reply) }, {} },
        { "a byte at a time", {}, { QString::fromUtf8(reply) }, {} },
        { "blank lines between messages",
            { "\n \n"
              R"({"method":"forceGc"})"
              "\n\r\n" },
            { QStringLiteral(R"({"method":"forceGc"})") }, {} },
        { "unfinished piece kept exactly",
            { R"({"method":"forceGc"})"
              "\n"
              R"({"method":"get)" },
            { QStringLiteral(R"({"method":"forceGc"})") }, R"({"method":"get)" },
        { "an unfinished piece ending in a brace is not taken early", { R"({"a":{"b":1})" }, {}, R"({"a":{"b":1})" },
        { "garbage lines are passed on for the handler to drop", { "not json\n{}\n" },
            { QStringLiteral("not json"), QStringLiteral("{}") }, {} },
        { "malformed bytes are replaced, not fatal",
            { QByteArray(R"({"method":"forceGc","data":")") + "\xff"
                + R"("})"
                  "\n" },
            { QStringLiteral(R"({"method":"forceGc","data":")") + QChar(0xFFFD) + QStringLiteral(R"("})") }, {} },
    };
    for (const auto &row : cases) {
        ActionFrameReader reader;
        QStringList messages;
        std::vector<QByteArray> chunks = row.chunks;
        if (chunks.empty()) {
            const QByteArray whole = reply + '\n';
            for (char byte : whole) {
                chunks.emplace_back(1, byte);
            }
        }
        for (const auto &chunk : chunks) {
            const auto outcome = reader.feed(chunk);
            EXPECT_FALSE(outcome.error) << row.name;
            messages += outcome.messages;
        }
        EXPECT_EQ(messages, row.messages) << row.name;
        EXPECT_EQ(reader.buffer(), row.remaining) << row.name;
    }
}

TEST(ActionFrameReader, GivesUpAnEndlessMessageAndKeepsOnlyItsTail)
{
    ActionFrameReader reader;
    const QByteArray block(64 * 1024, 'x');
    bool reported = false;
    // Testing the size before each block makes the last one push the total past the limit: with a
    // limit of two blocks, i runs 0, 1, 2 and three are fed.
    for (int i = 0; i * block.size() <= ActionFrameReader::kMaxUnfinishedSize; ++i) {
        const auto outcome = reader.feed(block);
        EXPECT_TRUE(outcome.messages.isEmpty());
        reported = reported || outcome.error.has_value();
        EXPECT_LE(reader.bufferSize(), ActionFrameReader::kMaxUnfinishedSize);
    }
    EXPECT_TRUE(reported);
    EXPECT_LE(reader.bufferSize(), ActionFrameReader::kMaxUnfinishedSize);
    // The stream recovers at the next line feed.
    const auto outcome = reader.feed("\n"
                                     R"({"method":"forceGc"})"
                                     "\n");
    // The line feed first ends the kept tail of x characters, which comes out as a message of its
    // own; the real one follows it.
    ASSERT_EQ(outcome.messages.size(), 2);
    EXPECT_EQ(outcome.messages.back(), QStringLiteral(R"({"method":"forceGc"})"));
}
} // namespace
