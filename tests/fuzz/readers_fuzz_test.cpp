// Bounded random driver for the readers of outside input: account replies, the node list and
// its conversion into the core's document, the core's messages, and the configuration files.
// Every byte of these may come from whoever answers in a server's place, so the inputs are
// hostile on purpose: deep nesting, huge strings, wrong types, invalid UTF-8, control
// characters and names that mean something in YAML, alone and mixed into valid documents.
//
// What must hold for each input: no crash and no sanitizer report; a reader that refuses an
// input does so with JsonShapeError (errors are values, never a stray library exception); a
// node list that converts renders a YAML document that reads back as the same tree; and the
// live core channel still delivers the next well-formed message.
//
// Fixed seeds, so a failure reproduces; each reader stops after kInputs inputs or kBudget,
// whichever comes first. corpus/ keeps the inputs that crashed the program so far (replies
// and a core message nested 200,000 deep) beside the other hostile shapes an audit found
// mishandled (control characters and markup in names, YAML-special names, foreign link
// schemes); they run first ("*.qz": compressed with qCompress, for the large ones).

#include "app/adapter/node_adapter.h"
#include "app/core/app_logger.h"
#include "app/core/clash_service.h"
#include "app/core/config_generator.h"
#include "app/core/path_manager.h"
#include "app/models/action.h"
#include "app/models/action_frame_reader.h"
#include "app/models/app_config_model.h"
#include "app/models/clash_config.h"
#include "app/models/core_defaults.h"
#include "app/models/login_model.h"
#include "app/models/node_model.h"
#include "app/models/sys_config_model.h"
#include "app/models/update_version_model.h"
#include "app/models/user_model.h"
#include "app/network/http_transport.h"
#include "app/utils/process_manager.h"
#include "config_yaml_json.h"
#include "manual_clock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <functional>
#include <iostream>
#include <limits>
#include <memory>
#include <random>
#include <typeinfo>

namespace
{
constexpr int kInputs = 3000;
constexpr qint64 kBudgetMs = 25'000;

// Names and texts that mean something to YAML, a log line, a rich-text view or a shell.
const std::vector<std::string> kHostileTexts { "true", "false", "null", "~", "yes", "no", "on", "off", "Y", "0x1F",
    "0o17", "1e3", ".inf", "-.nan", "2025-03-05", "1:20", "010", "+1", "- item", "? key", ": value", "a: b", "#comment",
    "a #b", "*alias", "&anchor", "!tag", "!!str x", "%YAML", "@at", "`tick", "'single", "\"double", "[list]", "{map}",
    "|", ">", "---", "...", " leading", "trailing ", "", " ", "\t", "a\nb", "a\r\nb",
    "东京\r\n[2025-03-05] [INFO] 伪造", std::string("nul\0inside", 10), "\x1b[31mred", "\x7f", "\xc2\x85",
    "\xe2\x80\xa8", "\xef\xbb\xbf", "<img src=\"x\">", "<b>bold</b>", "&amp;", "\\", "\\u0000", "${HOME}", "$(id)",
    "; rm -rf /", "../../etc/passwd", "file:///etc/passwd", "javascript:alert(1)", "😀", "节点", "\xed\xa0\x80",
    "\xff\xfe", "\xc3\x28", "\xe8\x8a" };

class Hostile
{
public:
    explicit Hostile(std::uint32_t seed)
        : m_random(seed)
    {
    }

    int upTo(int n) { return std::uniform_int_distribution<int>(0, n)(m_random); }
    bool oneIn(int n) { return upTo(n - 1) == 0; }

    // Text as a JSON value may carry it: invalid UTF-8 only reaches the readers inside raw bytes.
    std::string text()
    {
        switch (upTo(5)) {
        case 0:
        case 1:
            return validUtf8(kHostileTexts[static_cast<std::size_t>(upTo(static_cast<int>(kHostileTexts.size()) - 1))]);
        case 2: {
            // Huge: a megabyte now and then, otherwise up to 70 kB, of one- or three-byte characters.
            const int count = oneIn(20) ? 1 << 20 : upTo(70'000);
            std::string out;
            const std::string piece = oneIn(2) ? "y" : "节";
            for (int i = 0; i < count; i += static_cast<int>(piece.size())) {
                out += piece;
            }
            return out;
        }
        case 3: {
            std::string out;
            for (int i = upTo(8); i > 0; --i) {
                out += static_cast<char>(upTo(31));
            }
            return out + "节点";
        }
        default:
            return "node-" + std::to_string(upTo(1000));
        }
    }

    Json scalar()
    {
        switch (upTo(6)) {
        case 0:
            return nullptr;
        case 1:
            return oneIn(2);
        case 2:
            return upTo(2'000'000'000) - 1'000'000'000;
        case 3:
            return std::vector<double> { 443.5, -0.0, 1e308, -1e308, 4294967296.0,
                2.9 }[static_cast<std::size_t>(upTo(5))];
        case 4:
            return std::numeric_limits<std::uint64_t>::max() - static_cast<std::uint64_t>(upTo(3));
        default:
            return text();
        }
    }

    Json value(int depth = 0)
    {
        const int kind = upTo(depth > 3 ? 0 : 3);
        if (kind == 1) {
            Json list = Json::array();
            for (int i = upTo(3); i > 0; --i) {
                list.push_back(value(depth + 1));
            }
            return list;
        }
        if (kind == 2) {
            Json object = Json::object();
            for (int i = upTo(3); i > 0; --i) {
                object[text()] = value(depth + 1);
            }
            return object;
        }
        return scalar();
    }

    // A value nested around the depth limit, or far beyond it.
    std::string nested()
    {
        static const std::vector<int> depths { json::kMaxDepth - 1, json::kMaxDepth, json::kMaxDepth + 1, 1000,
            200'000 };
        const int depth = depths[static_cast<std::size_t>(upTo(static_cast<int>(depths.size()) - 1))];
        const bool objects = oneIn(2);
        std::string out;
        out.reserve(static_cast<std::size_t>(depth) * 6);
        for (int i = 0; i < depth; ++i) {
            out += objects ? R"({"a":)" : "[";
        }
        out += "1";
        if (!oneIn(8)) { // now and then left unfinished
            out += std::string(static_cast<std::size_t>(depth), objects ? '}' : ']');
        }
        return out;
    }

    // A valid document of the reader's shape with hostile values put in, then as bytes with
    // hostile bytes now and then: nesting spliced in, invalid UTF-8, cuts.
    QByteArray spoil(Json document)
    {
        for (int i = 1 + upTo(3); i > 0; --i) {
            plant(document, 0);
        }
        std::string bytes = document.dump(-1, ' ', false, Json::error_handler_t::replace);
        if (oneIn(4)) {
            const std::size_t at = bytes.find(':');
            if (at != std::string::npos) {
                bytes.insert(at + 1, nested() + ",\"k\":");
            }
        }
        if (oneIn(6)) {
            bytes.insert(static_cast<std::size_t>(upTo(static_cast<int>(bytes.size()))), "\xff\xc3\x28\xed\xa0\x80");
        }
        if (oneIn(10)) {
            bytes.resize(static_cast<std::size_t>(upTo(static_cast<int>(bytes.size()))));
        }
        if (oneIn(12)) {
            bytes[static_cast<std::size_t>(upTo(static_cast<int>(bytes.size()) - 1))] = static_cast<char>(upTo(255));
        }
        return QByteArray::fromStdString(bytes);
    }

private:
    static std::string validUtf8(const std::string &text)
    {
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toStdString();
    }

    // Replaces one value somewhere in the document (a key of an object, an item of a list)
    // with a hostile one, or adds one.
    void plant(Json &at, int depth)
    {
        if (at.is_object() && !at.empty() && depth < 4 && !oneIn(4)) {
            auto it = at.begin();
            std::advance(it, upTo(static_cast<int>(at.size()) - 1));
            if (oneIn(2)) {
                plant(it.value(), depth + 1);
            } else {
                it.value() = oneIn(3) ? Json(text()) : value();
            }
            return;
        }
        if (at.is_array() && !at.empty() && depth < 4 && !oneIn(4)) {
            plant(at[static_cast<std::size_t>(upTo(static_cast<int>(at.size()) - 1))], depth + 1);
            return;
        }
        if (at.is_object()) {
            at[text()] = value();
        } else {
            at = value();
        }
    }

    std::mt19937 m_random;
};

Json nodeRecord(int id, const std::string &name, const std::string &type)
{
    Json node = { { "id", id }, { "name", name }, { "host", "127.0.0.1" }, { "type", type }, { "port", 20000 + id },
        { "passwd", "secret-" + std::to_string(id) }, { "uuid", "6f1c7a2e-1f7b-4a2a-9d39-0c1e2f3a4b5c" },
        { "method", "aes-256-gcm" }, { "v2_net", "ws" }, { "v2_path", "/ws" }, { "v2_tls", "tls" }, { "vless", 1 },
        { "leables", "label" }, { "sni", "node.invalid" } };
    return node;
}

Json nodesReply(Hostile &hostile)
{
    static const std::vector<std::string> types { "shadowsocks", "vmess", "v2ray", "trojan", "vless", "SS", "" };
    Json data = Json::array();
    for (int i = 1 + hostile.upTo(5); i > 0; --i) {
        data.push_back(nodeRecord(i, hostile.text(), types[static_cast<std::size_t>(hostile.upTo(6))]));
    }
    return Json { { "ret", 1 }, { "msg", "ok" }, { "data", std::move(data) } };
}

Json accountReply(Hostile &hostile)
{
    switch (hostile.upTo(4)) {
    case 0:
        return Json { { "ret", 1 }, { "token", "T" },
            { "data", { { "token", "T" }, { "user", { { "id", 1 }, { "email", "demo@kelmar.invalid" } } } } } };
    case 1:
        return Json { { "ret", 1 },
            { "data",
                { { "account", "demo@kelmar.invalid" }, { "transfer_enable", 1073741824 }, { "u", 1 }, { "d", 2 },
                    { "expired_at", "2030-01-01" } } } };
    case 2:
        return Json { { "ret", 1 },
            { "data", { { "user_buy", "http://127.0.0.1:9/buy" }, { "affurl", "#/aff" }, { "tag", 2.9 } } } };
    case 3:
        return Json { { "ret", 1 },
            { "data", { { "appversion", "9.9.9" }, { "appmsg", "notes" }, { "versionupdate", 1 } } } };
    default:
        return nodesReply(hostile);
    }
}

// Runs `body` on every input that `next` hands out, within the count and time bounds, and
// tells how many ran.
int drive(const char *reader, const std::function<std::optional<QByteArray>(int)> &next,
    const std::function<void(const QByteArray &)> &body)
{
    QElapsedTimer clock;
    clock.start();
    int ran = 0;
    for (int i = 0; i < kInputs && clock.elapsed() < kBudgetMs; ++i) {
        const std::optional<QByteArray> input = next(i);
        if (!input) {
            continue;
        }
        SCOPED_TRACE(std::string(reader) + " input " + std::to_string(i) + ": " + input->left(160).toStdString());
        body(*input);
        ++ran;
        if (::testing::Test::HasFatalFailure()) {
            break;
        }
    }
    std::cout << "[ fuzz     ] " << reader << ": " << ran << " inputs in " << clock.elapsed() << " ms\n";
    return ran;
}

// The kept inputs, each as its bytes.
std::vector<QByteArray> corpus()
{
    std::vector<QByteArray> inputs;
    const QDir dir(QStringLiteral(KELMAR_FUZZ_CORPUS));
    for (const QFileInfo &entry : dir.entryInfoList(QDir::Files, QDir::Name)) {
        QFile file(entry.absoluteFilePath());
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray bytes = file.readAll();
        inputs.push_back(entry.suffix() == QStringLiteral("qz") ? qUncompress(bytes) : bytes);
    }
    return inputs;
}

// The corpus first, then generated inputs.
std::function<std::optional<QByteArray>(int)> inputs(Hostile &hostile, std::function<Json(Hostile &)> shape)
{
    auto kept = std::make_shared<std::vector<QByteArray>>(corpus());
    return [kept, &hostile, shape](int i) -> std::optional<QByteArray> {
        if (static_cast<std::size_t>(i) < kept->size()) {
            return kept->at(static_cast<std::size_t>(i));
        }
        if (hostile.oneIn(25)) {
            return QByteArray::fromStdString(hostile.nested());
        }
        return hostile.spoil(shape(hostile));
    };
}

// Readers may refuse an input only with JsonShapeError.
template <typename Read> void refusesOnlyAsMalformed(Read read)
{
    try {
        read();
    } catch (const JsonShapeError &) {
    } catch (const std::exception &error) {
        ADD_FAILURE() << "refused with " << typeid(error).name() << ": " << error.what();
    }
}

// The document as yaml-cpp 0.7 reads it back: it decodes the YAML escape "\N" (U+0085, which
// the emitter must use for that character) to the lone byte 0x85 instead of its UTF-8 form.
// Other readers (the core's among them) decode it right; the check should not fail on that.
Json asYamlCppReadsIt(const Json &value)
{
    if (value.is_string()) {
        QByteArray text = QByteArray::fromStdString(value.get<std::string>());
        return text.replace("\xc2\x85", "\x85").toStdString();
    }
    Json copy = value;
    if (value.is_object() || value.is_array()) {
        for (auto &item : copy) {
            item = asYamlCppReadsIt(item);
        }
    }
    return copy;
}

const Json &dataOf(const Json &body)
{
    static const Json none;
    return body.is_object() && body.contains("data") ? body["data"] : none;
}

TEST(ReadersFuzz, AccountRepliesAreReadOrRefusedAsMalformed)
{
    ManualClock clock;
    AppLogger logger(clock);
    QTemporaryDir dir;
    logger.initialize(dir.path());
    Hostile hostile(22);
    const int ran = drive("account replies", inputs(hostile, accountReply), [&](const QByteArray &bytes) {
        Json body;
        try {
            body = HttpTransport::decodeBody(bytes);
        } catch (const JsonDepthError &) {
            return; // the transport fails the request with this
        }
        // What the client logs of an unexpected reply, and the records the screens read.
        if (body.is_object() && body.contains("ret")) {
            logger.warning(QStringLiteral("未预期的ret值: ") + json::dump(body["ret"]));
        }
        refusesOnlyAsMalformed([&] { (void)json::dump(LoginModel::fromJson(body).toJson()); });
        refusesOnlyAsMalformed([&] { (void)json::dump(UserModel::fromJson(dataOf(body)).toJson()); });
        refusesOnlyAsMalformed([&] { (void)json::dump(SysConfigModel::fromJson(dataOf(body)).toJson()); });
        refusesOnlyAsMalformed([&] { (void)UpdateVersionModel::fromJson(dataOf(body)).toJson(); });
        refusesOnlyAsMalformed([&] {
            if (dataOf(body).is_array()) {
                for (const Json &item : dataOf(body)) {
                    (void)NodeModel::fromJson(item).toJson();
                }
            }
        });
    });
    EXPECT_GE(ran, 100);
    // Whatever the replies held, every record the logger wrote is one line.
    for (const auto &entry : logger.history(LogType::app)) {
        ASSERT_FALSE(entry.toString().contains(QLatin1Char('\n')));
    }
}

TEST(ReadersFuzz, NodeListsConvertIntoADocumentThatReadsBackAsWritten)
{
    ManualClock clock;
    AppLogger logger(clock);
    const NodeAdapter adapter(logger);
    const AppConfigModel config = AppConfigModel::defaults(clock.now());
    Hostile hostile(2025);
    int rendered = 0;
    const int ran = drive("node lists", inputs(hostile, nodesReply), [&](const QByteArray &bytes) {
        std::vector<NodeModel> nodes;
        try {
            const Json body = json::parse(bytes);
            const Json &data = dataOf(body);
            if (!data.is_array()) {
                return;
            }
            for (const Json &item : data) {
                nodes.push_back(NodeModel::fromJson(item));
            }
        } catch (const JsonShapeError &) {
            return;
        }
        const std::optional<QString> selected = nodes.empty() || hostile.oneIn(2)
            ? std::nullopt
            : std::optional<QString>(QString::number(nodes.front().id.value_or(0)));
        Json document;
        refusesOnlyAsMalformed([&] {
            document = adapter.convertToClashConfig(nodes, config, selected, CoreDefaults::builtIn()).toJson();
        });
        if (document.is_null()) {
            return;
        }
        const std::string yaml = ConfigGenerator::renderYaml(document);
        Json back;
        try {
            back = yamltest::toJson(YAML::Load(yaml));
        } catch (const std::exception &error) {
            FAIL() << "the document is not YAML a core can read: " << error.what();
        }
        ASSERT_TRUE(back == asYamlCppReadsIt(document)) << "the YAML reads back as another tree";
        ++rendered;
    });
    EXPECT_GE(ran, 100);
    EXPECT_GT(rendered, 0);
}

TEST(ReadersFuzz, CoreMessagesAreReadOrDroppedAndTheLiveChannelGoesOn)
{
    const auto event = [](Hostile &hostile) {
        Json connection = { { "id", hostile.text() },
            { "metadata",
                { { "host", hostile.text() }, { "destinationPort", "443" }, { "processPath", "/usr/bin/x" } } },
            { "chains", { "Proxy" } }, { "upload", 1 }, { "start", "2025-03-05T10:20:30Z" } };
        return Json { { "method", "message" },
            { "data",
                hostile.oneIn(2) ? Json { { "type", "request" }, { "data", connection } }
                                 : Json(json::str(json::dump(Json { { "type", "close" }, { "data", connection } }))) },
            { "id", hostile.oneIn(3) ? Json(hostile.text()) : Json() } };
    };

    // The reader alone, at full speed.
    {
        Hostile hostile(7);
        ActionFrameReader reader;
        drive("core messages", inputs(hostile, event), [&](const QByteArray &bytes) {
            QByteArray line = bytes;
            line.replace('\n', ' ');
            for (const QString &message : reader.feed(line + '\n').messages) {
                refusesOnlyAsMalformed([&] {
                    const Json value = json::parse(message);
                    if (const auto result = ActionResult::fromJson(value)) {
                        (void)result->toString();
                        (void)result->dataAsText();
                        (void)result->dataAsBool();
                        (void)result->isError();
                        if (result->data && result->data->is_string()) {
                            (void)ActionResult::fromJson(json::parse(json::qstr(result->data->get<std::string>())));
                        }
                    }
                });
            }
            ASSERT_LE(reader.bufferSize(), ActionFrameReader::kMaxUnfinishedSize);
        });
    }

    // A live channel with a test socket in the core's place: after every hostile line a
    // well-formed message still arrives.
    QTemporaryDir dir;
    AppLogger logger;
    PathManager paths(dir.path());
    ProcessManager processes(logger, dir.filePath(QStringLiteral("core.pid")));
    ClashService service(logger, paths, processes);
    int markers = 0;
    QObject::connect(&service, &ClashService::messageReceived,
        [&](const Json &message) { markers += message.value("id", Json()) == "marker" ? 1 : 0; });
    QTcpSocket core;
    core.connectToHost(QHostAddress::LocalHost, *service.serverPort());
    ASSERT_TRUE(core.waitForConnected(5000));
    Hostile hostile(8);
    const auto next = inputs(hostile, event);
    int sent = 0;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 300 && clock.elapsed() < kBudgetMs; ++i) {
        const std::optional<QByteArray> input = next(i);
        QByteArray line = *input;
        line.replace('\n', ' ');
        core.write(line + "\n{\"method\":\"getTraffic\",\"data\":null,\"id\":\"marker\"}\n");
        core.flush();
        ++sent;
        QDeadlineTimer deadline(10000);
        while (markers < sent && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        ASSERT_EQ(markers, sent) << "after input " << i << ": " << line.left(160).toStdString();
    }
    std::cout << "[ fuzz     ] live core channel: " << sent << " inputs in " << clock.elapsed() << " ms\n";
}

TEST(ReadersFuzz, ConfigurationFilesAreReadOrRefusedAsMalformed)
{
    ManualClock clock;
    const Json stored = AppConfigModel::defaults(clock.now()).toJson();
    const Json defaults = CoreDefaults::builtIn().toJson();
    Hostile hostile(1);
    const int ran = drive("configuration files",
        inputs(hostile, [&](Hostile &h) { return h.oneIn(3) ? defaults : stored; }), [&](const QByteArray &bytes) {
            refusesOnlyAsMalformed([&] {
                const Json document = json::parse(bytes);
                (void)json::dump(AppConfigModel::fromJson(document).toJson());
            });
            refusesOnlyAsMalformed([&] { (void)CoreDefaults::fromJson(json::parse(bytes)).toJson(); });
        });
    EXPECT_GE(ran, 100);
}
} // namespace
