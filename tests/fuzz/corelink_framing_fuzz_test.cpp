// Bounded random driver for the core channel's receive path: byte streams of valid messages,
// garbage and both, cut at random points, through the frame reader and through a live
// ClashService socket. Fixed seeds, so a failure reproduces.

#include "app/core/app_logger.h"
#include "app/core/clash_service.h"
#include "app/core/path_manager.h"
#include "app/models/action_frame_reader.h"
#include "app/utils/process_manager.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <random>

namespace
{
// Rounds for the two tests that feed the reader directly; the one with a live socket and random
// streams runs 200.
constexpr int kStreams = 1500;

// Random source of messages, garbage and cut points. All draws come from one seeded engine, so
// adding, dropping or reordering a draw changes the inputs that follow it.
class Generator
{
public:
    explicit Generator(std::uint32_t seed)
        : m_random(seed)
    {
    }

    // Both ends are included: upTo(4) gives 0 to 4, so upTo(4) == 0 holds about one time in five.
    int upTo(int n) { return std::uniform_int_distribution<int>(0, n)(m_random); }

    // Text with ASCII, two-, three- and four-byte characters, quotes and escapes.
    std::string text()
    {
        static const std::vector<std::string> pieces { "a", "Z", "0", " ", "\\", "\"", "é", "节点", "请求超时", "😀",
            "\t", "{", "}", ":" };
        std::string out;
        // A draw of 0 leaves the text empty, so ids and object keys can be empty too.
        for (int i = upTo(12); i > 0; --i) {
            out += pieces[upTo(static_cast<int>(pieces.size()) - 1)];
        }
        return out;
    }

    Json value(int depth)
    {
        // Cases 4 and 5 are containers. From depth 3 on only the scalar cases 0 to 3 can be drawn,
        // which ends the recursion: value(0) puts at most three containers around a scalar.
        switch (upTo(depth > 2 ? 3 : 5)) {
        case 0:
            return upTo(1) == 1;
        case 1:
            return upTo(1'000'000) - 500'000;
        case 2:
            return text();
        case 3:
            return nullptr;
        case 4: {
            Json list = Json::array();
            for (int i = upTo(3); i > 0; --i) {
                list.push_back(value(depth + 1));
            }
            return list;
        }
        default: {
            Json object = Json::object();
            for (int i = upTo(3); i > 0; --i) {
                // A repeated key overwrites the earlier value, so the object may end up smaller
                // than the number drawn.
                object[text()] = value(depth + 1);
            }
            return object;
        }
        }
    }

    QByteArray message()
    {
        Json object = Json::object();
        object["method"] = upTo(4) == 0 ? "message" : "getTraffic";
        object["data"] = value(0);
        object["id"] = text();
        // dump() without an indent writes a single line, with control characters in strings
        // escaped, so a line feed can mark the end of a message.
        return QByteArray::fromStdString(object.dump());
    }

    QByteArray garbage()
    {
        QByteArray bytes;
        for (int i = upTo(40); i > 0; --i) {
            // Kinds 0 to 2 make braces and broken characters far more frequent than random bytes
            // alone would; the other seven kinds add one random byte.
            const int kind = upTo(9);
            if (kind == 0) {
                bytes.append('{');
            } else if (kind == 1) {
                bytes.append('}');
            } else if (kind == 2) {
                bytes.append("\xe8\x8a", 2); // a character cut short
            } else {
                bytes.append(static_cast<char>(upTo(255)));
            }
        }
        // A line feed ends a frame, so none may stay inside; callers append the one that closes
        // the line.
        bytes.replace('\n', ' ');
        return bytes;
    }

    std::vector<QByteArray> cut(const QByteArray &stream)
    {
        std::vector<QByteArray> chunks;
        qsizetype at = 0;
        while (at < stream.size()) {
            // About one time in four the chunk is 1 to 3 bytes long, which can split a multi-byte
            // character; otherwise it is 1 to 65. The 1 + guarantees progress, and min keeps the
            // last chunk within the stream.
            const qsizetype length = std::min<qsizetype>(stream.size() - at, 1 + upTo(upTo(3) == 0 ? 2 : 64));
            chunks.push_back(stream.mid(at, length));
            at += length;
        }
        return chunks;
    }

private:
    std::mt19937 m_random;
};

TEST(CoreFramingFuzz, ValidMessagesSurviveAnyCutsAndBlankLines)
{
    Generator generate(20250305);
    for (int round = 0; round < kStreams; ++round) {
        QByteArray stream;
        QStringList sent;
        for (int i = 1 + generate.upTo(5); i > 0; --i) {
            const QByteArray message = generate.message();
            sent.append(QString::fromUtf8(message));
            stream += message;
            // Adds up to two line feeds, sometimes a space and carriage return, then a final line
            // feed. With no extra line feed the " \r" lands on the message's own line, which is
            // why the received text is trimmed before the comparison.
            stream += QByteArray(generate.upTo(2), '\n') + (generate.upTo(3) == 0 ? " \r" : "") + '\n';
        }
        if (generate.upTo(1) == 1) {
            // A message is a JSON object, so the last '}' in the stream closes the last message.
            // With 10 bytes and that brace at index 7, 10 - 7 - 1 = 2 bytes are cut off.
            stream.chop(stream.size() - stream.lastIndexOf('}') - 1); // the last one without line feed
        }
        ActionFrameReader reader;
        QStringList received;
        for (const QByteArray &chunk : generate.cut(stream)) {
            const auto outcome = reader.feed(chunk);
            ASSERT_FALSE(outcome.error) << "round " << round;
            for (const QString &message : outcome.messages) {
                received.append(message.trimmed());
            }
        }
        ASSERT_EQ(received, sent) << "round " << round;
        // Nothing may stay buffered, even when the last message came without its line feed.
        ASSERT_EQ(reader.bufferSize(), 0) << "round " << round;
    }
}

TEST(CoreFramingFuzz, GarbageNeverCrashesAndNeverSwallowsTheNextWholeMessage)
{
    Generator generate(7);
    for (int round = 0; round < kStreams; ++round) {
        QByteArray stream;
        QStringList sent;
        for (int i = 1 + generate.upTo(6); i > 0; --i) {
            if (generate.upTo(1) == 0) {
                stream += generate.garbage() + '\n';
            } else {
                const QByteArray message = generate.message();
                sent.append(QString::fromUtf8(message));
                stream += message + '\n';
            }
        }
        stream += generate.garbage(); // an unfinished tail
        ActionFrameReader reader;
        QStringList received;
        for (const QByteArray &chunk : generate.cut(stream)) {
            const auto outcome = reader.feed(chunk);
            for (const QString &message : outcome.messages) {
                ASSERT_FALSE(message.contains(QLatin1Char('\n')));
                received.append(message);
            }
            ASSERT_LE(reader.bufferSize(), ActionFrameReader::kMaxUnfinishedSize);
            // A line feed still in the buffer would mean that a finished line had not been taken
            // out.
            ASSERT_FALSE(reader.buffer().contains('\n'));
        }
        // Every whole message comes out, in order, among whatever the garbage turned into.
        qsizetype next = 0;
        for (const QString &message : received) {
            // Matches sent as a subsequence: for sent A, B and received x, A, y, B, next goes 0,
            // 1, 1, 2 and reaches sent.size(). A lost or reordered message leaves it short.
            if (next < sent.size() && message == sent[next]) {
                ++next;
            }
        }
        ASSERT_EQ(next, sent.size()) << "round " << round;
    }
}

// The same kind of streams through a live channel: the service's socket, its decoder and its
// message handler, with a test socket in the core's place.
TEST(CoreFramingFuzz, ALiveChannelTakesRandomStreamsAndPublishesOnlyMessages)
{
    QTemporaryDir dir;
    AppLogger logger;
    PathManager paths(dir.path());
    ProcessManager processes(logger, dir.filePath(QStringLiteral("core.pid")));
    // The test socket stands in for the core: any peer is taken.
    ClashService service(logger, paths, processes);
    int published = 0;
    bool wellFormed = true;
    QObject::connect(&service, &ClashService::messageReceived, [&](const Json &message) {
        ++published;
        // Once false it stays false, so a single malformed message is still seen at the end.
        wellFormed = wellFormed && message.is_object() && message.contains("method");
    });

    QTcpSocket core;
    core.connectToHost(QHostAddress::LocalHost, *service.serverPort());
    ASSERT_TRUE(core.waitForConnected(5000));
    Generator generate(99);
    int whole = 0;
    for (int round = 0; round < 200; ++round) {
        QByteArray stream;
        for (int i = 1 + generate.upTo(4); i > 0; --i) {
            if (generate.upTo(2) == 0) {
                stream += generate.garbage() + '\n';
            } else {
                stream += generate.message() + '\n';
                // Only whole messages are counted, so a garbage line that got published would
                // break the equality at the end.
                ++whole;
            }
        }
        for (const QByteArray &chunk : generate.cut(stream)) {
            core.write(chunk);
            core.flush();
            // Gives the service a chance to read between chunks instead of receiving the stream in
            // one piece.
            QCoreApplication::processEvents();
            ASSERT_LE(service.channel().receiveBufferSize(), ActionFrameReader::kMaxUnfinishedSize);
        }
    }
    QDeadlineTimer deadline(10000);
    // Delivery is asynchronous, so the rest gets up to ten seconds; the loop ends early once the
    // count is reached.
    while (published < whole && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // The 20 ms above is an upper limit, not a wait: processEvents returns when nothing is
        // pending, and the sleep keeps the loop from spinning.
        QThread::msleep(1);
    }
    EXPECT_TRUE(wellFormed);
    EXPECT_EQ(published, whole) << "garbage lines are dropped, every message arrives";
}

// A pushed event nested 200,000 deep, as a hostile peer in the core's place could send it:
// one log line says why it was dropped, and the next message arrives as usual.
TEST(CoreFramingFuzz, AnEventNestedTooDeepIsLoggedAndTheNextOneArrives)
{
    QTemporaryDir dir;
    AppLogger logger;
    PathManager paths(dir.path());
    ProcessManager processes(logger, dir.filePath(QStringLiteral("core.pid")));
    ClashService service(logger, paths, processes);
    std::vector<Json> published;
    QObject::connect(
        &service, &ClashService::messageReceived, [&](const Json &message) { published.push_back(message); });

    QTcpSocket core;
    core.connectToHost(QHostAddress::LocalHost, *service.serverPort());
    ASSERT_TRUE(core.waitForConnected(5000));
    // The brackets balance, so the line is well-formed JSON and its depth is the only reason to
    // drop it.
    const std::string deep = std::string(200'000, '[') + std::string(200'000, ']');
    // Both events go out in one write, so the good one follows directly behind the one to be
    // dropped.
    core.write(QByteArray::fromStdString(R"({"method":"message","data":{"type":"request","data":)" + deep + "}}\n"
        + R"({"method":"message","data":{"type":"close","data":{"id":"after"}}})" + "\n"));
    core.flush();
    QDeadlineTimer deadline(10000);
    while (published.empty() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // The deep event was sent first, so had it been published it would be in this list.
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0]["data"]["data"]["id"], "after");
    int lines = 0;
    for (const auto &entry : logger.history(LogType::app)) {
        // Compares the whole text, so a change to the wording or to the limit of 64 has to be made
        // here too.
        lines += entry.message == QStringLiteral("服务器数据解析错误: JSON 嵌套超过 64 层") ? 1 : 0;
    }
    EXPECT_EQ(lines, 1);
}
} // namespace
