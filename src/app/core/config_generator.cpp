#include "config_generator.h"

#include "app/base/file_utils.h"
#include "app/base/single_instance.h"
#include "app/models/clash_config.h"
#include "app_logger.h"
#include "path_manager.h"

#include <QDir>
#include <QSaveFile>
#include <QStandardPaths>

#include <yaml.h>

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <future>
#include <thread>
#include <vector>

namespace
{
std::optional<QString> systemAppSupportDirectory()
{
    const QString directory = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (directory.isEmpty()) {
        return std::nullopt;
    }
    return directory;
}

bool equalsIgnoringCase(std::string_view text, std::string_view word)
{
    if (text.size() != word.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != word[i]) {
            return false;
        }
    }
    return true;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Characters that can make up a number, a time or a date in some YAML schema: digits, the
// digits of hex numbers, base prefixes, separators, signs and exponents.
bool isNumberish(char c)
{
    if (isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) {
        return true;
    }
    switch (c) {
    case 'x':
    case 'X':
    case 'o':
    case 'O':
    case '_':
    case '.':
    case ':':
    case '+':
    case '-':
        return true;
    default:
        return false;
    }
}

std::string floatText(double value)
{
    if (std::isnan(value)) {
        return ".nan";
    }
    if (std::isinf(value)) {
        return value > 0 ? ".inf" : "-.inf";
    }
    // nlohmann writes the shortest text that reads back as the same double, always with a
    // fraction or an exponent, so it never reads back as an integer.
    return Json(value).dump();
}

// Feeds libyaml's event emitter, which writes straight into one growing string: no node
// tree and no per-value formatting objects, so the time stays linear in the document.
class EventWriter
{
public:
    EventWriter()
    {
        if (yaml_emitter_initialize(&m_emitter) == 0) {
            throw YamlRenderError("the YAML emitter could not be set up");
        }
        yaml_emitter_set_output(&m_emitter, &EventWriter::append, &m_text);
        yaml_emitter_set_encoding(&m_emitter, YAML_UTF8_ENCODING);
        yaml_emitter_set_unicode(&m_emitter, 1);
        yaml_emitter_set_indent(&m_emitter, 2);
        // Long texts stay on one line.
        yaml_emitter_set_width(&m_emitter, -1);
        yaml_emitter_set_break(&m_emitter, YAML_LN_BREAK);
    }
    EventWriter(const EventWriter &) = delete;
    EventWriter &operator=(const EventWriter &) = delete;
    ~EventWriter() { yaml_emitter_delete(&m_emitter); }

    // The whole document as one YAML stream.
    std::string render(const Json &document)
    {
        return stream([&] { value(document); });
    }

    // The entries [first, last) of a mapping as a mapping of their own, with the array `cut`
    // among them written only up to item `cutEnd`. The top-level entries of a block mapping
    // stand alone, so such pieces joined give the text of the whole.
    std::string renderEntries(
        Json::const_iterator first, Json::const_iterator last, const Json *cut = nullptr, std::size_t cutEnd = 0)
    {
        m_cut = cut;
        m_cutEnd = cutEnd;
        return stream([&] {
            mappingStart();
            for (auto it = first; it != last; ++it) {
                text(it.key());
                value(it.value());
            }
            mappingEnd();
        });
    }

    // The items [first, last) of a top-level mapping's array as a top-level sequence: the
    // emitter writes a sequence under a mapping key without indenting it, so the text is the
    // same as in place.
    std::string renderItems(const Json &array, std::size_t first, std::size_t last)
    {
        return stream([&] {
            sequenceStart();
            for (auto i = first; i < last; ++i) {
                value(array[i]);
            }
            sequenceEnd();
        });
    }

private:
    static int append(void *data, unsigned char *buffer, size_t size)
    {
        static_cast<std::string *>(data)->append(reinterpret_cast<const char *>(buffer), size);
        return 1;
    }

    template <typename Body> std::string stream(Body body)
    {
        yaml_event_t event;
        yaml_stream_start_event_initialize(&event, YAML_UTF8_ENCODING);
        emit(event);
        yaml_document_start_event_initialize(&event, nullptr, nullptr, nullptr, 1);
        emit(event);
        body();
        yaml_document_end_event_initialize(&event, 1);
        emit(event);
        yaml_stream_end_event_initialize(&event);
        emit(event);
        if (yaml_emitter_flush(&m_emitter) == 0) {
            fail();
        }
        return std::move(m_text);
    }

    void mappingStart()
    {
        yaml_event_t event;
        yaml_mapping_start_event_initialize(&event, nullptr, nullptr, 1, YAML_BLOCK_MAPPING_STYLE);
        emit(event);
    }

    void mappingEnd()
    {
        yaml_event_t event;
        yaml_mapping_end_event_initialize(&event);
        emit(event);
    }

    void sequenceStart()
    {
        yaml_event_t event;
        yaml_sequence_start_event_initialize(&event, nullptr, nullptr, 1, YAML_BLOCK_SEQUENCE_STYLE);
        emit(event);
    }

    void sequenceEnd()
    {
        yaml_event_t event;
        yaml_sequence_end_event_initialize(&event);
        emit(event);
    }

    void value(const Json &value)
    {
        switch (value.type()) {
        case Json::value_t::object:
            mappingStart();
            for (auto it = value.begin(); it != value.end(); ++it) {
                text(it.key());
                this->value(it.value());
            }
            mappingEnd();
            return;
        case Json::value_t::array: {
            const std::size_t end = &value == m_cut ? m_cutEnd : value.size();
            sequenceStart();
            for (std::size_t i = 0; i < end; ++i) {
                this->value(value[i]);
            }
            sequenceEnd();
            return;
        }
        case Json::value_t::string:
            text(value.get_ref<const std::string &>());
            return;
        case Json::value_t::boolean:
            plain(value.get<bool>() ? std::string_view("true") : std::string_view("false"));
            return;
        case Json::value_t::number_integer:
            plain(number(value.get<std::int64_t>()));
            return;
        case Json::value_t::number_unsigned:
            plain(number(value.get<std::uint64_t>()));
            return;
        case Json::value_t::number_float:
            plain(floatText(value.get<double>()));
            return;
        case Json::value_t::null:
        case Json::value_t::discarded:
            plain("null");
            return;
        case Json::value_t::binary:
            throw YamlRenderError("binary values have no YAML form");
        }
    }

    template <typename Integer> std::string_view number(Integer integer)
    {
        const auto [end, error] = std::to_chars(m_number.begin(), m_number.end(), integer);
        (void)error; // 32 characters hold every 64-bit integer
        return { m_number.data(), static_cast<std::size_t>(end - m_number.data()) };
    }

    // Text that would read back as another type is double-quoted; other text asks for the
    // plain style, and the emitter itself quotes what plain YAML cannot carry ("a: b", "- x").
    void text(std::string_view text)
    {
        const bool quoted = ConfigGenerator::needsQuotes(text) || hasUnicodeBreak(text);
        scalar(text, quoted ? YAML_DOUBLE_QUOTED_SCALAR_STYLE : YAML_PLAIN_SCALAR_STYLE);
    }

    // NEL, LS and PS are line breaks to YAML 1.1 readers and ordinary characters to YAML 1.2
    // readers; the emitter would write them raw in a single-quoted text, which the two kinds of
    // reader read back differently. Double quotes write them as escapes, which both agree on.
    static bool hasUnicodeBreak(std::string_view text)
    {
        for (std::size_t i = 0; i + 1 < text.size(); ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if ((c == 0xC2 && next == 0x85)
                || (c == 0xE2 && next == 0x80 && i + 2 < text.size()
                    && (static_cast<unsigned char>(text[i + 2]) == 0xA8
                        || static_cast<unsigned char>(text[i + 2]) == 0xA9))) {
                return true;
            }
        }
        return false;
    }

    void plain(std::string_view text) { scalar(text, YAML_PLAIN_SCALAR_STYLE); }

    void scalar(std::string_view text, yaml_scalar_style_t style)
    {
        yaml_event_t event;
        if (yaml_scalar_event_initialize(&event, nullptr, nullptr,
                reinterpret_cast<yaml_char_t *>(const_cast<char *>(text.data())), static_cast<int>(text.size()), 1, 1,
                style)
            == 0) {
            throw YamlRenderError("a text is not valid UTF-8");
        }
        emit(event);
    }

    // The emitter takes the event over, also when it fails.
    void emit(yaml_event_t &event)
    {
        if (yaml_emitter_emit(&m_emitter, &event) == 0) {
            fail();
        }
    }

    [[noreturn]] void fail() const
    {
        throw YamlRenderError(m_emitter.problem != nullptr ? m_emitter.problem : "the YAML emitter failed");
    }

    yaml_emitter_t m_emitter {};
    std::string m_text;
    const Json *m_cut = nullptr;
    std::size_t m_cutEnd = 0;
    std::array<char, 32> m_number {};
};

QString plainText(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::string:
        return json::qstr(value.get_ref<const std::string &>());
    case Json::value_t::null:
    case Json::value_t::discarded:
        return QStringLiteral("null");
    default:
        return json::qstr(value.dump(-1, ' ', false, Json::error_handler_t::replace));
    }
}
} // namespace

ConfigGenerator::ConfigGenerator(PathManager &paths, AppLogger &logger, AppSupportLocator appSupport)
    : m_paths(paths)
    , m_logger(logger)
    , m_appSupport(appSupport ? std::move(appSupport) : AppSupportLocator(systemAppSupportDirectory))
{
}

ConfigGenerator &ConfigGenerator::getInstance() { return SingleInstance<ConfigGenerator>::get(); }

QString ConfigGenerator::_getValidConfigPath() const
{
    QString path = m_paths.mihomoConfigPath();
    if (path.isEmpty() || QDir::isRelativePath(path)) {
        m_logger.warning(QStringLiteral("PathManager未正确初始化，configPath为: %1").arg(path));
        try {
            const auto appSupport = m_appSupport();
            if (!appSupport || appSupport->isEmpty()) {
                throw std::runtime_error("no per-user application-data directory on this system");
            }
            path = QDir::cleanPath(*appSupport + QStringLiteral("/configs"));
            m_logger.info(QStringLiteral("使用应用支持目录作为配置路径: %1").arg(path));
        } catch (const std::exception &error) {
            m_logger.error(QStringLiteral("获取应用支持目录失败"), QString::fromUtf8(error.what()));
            path = QDir::cleanPath(QDir::currentPath() + QStringLiteral("/configs"));
            m_logger.warning(QStringLiteral("使用当前目录作为基础路径: %1").arg(path));
        }
    }
    if (QDir::isRelativePath(path)) {
        path = QDir::cleanPath(QDir::current().absoluteFilePath(path));
        m_logger.info(QStringLiteral("转换为绝对路径: %1").arg(path));
    }
    return path;
}

QString ConfigGenerator::generateConfig(const ClashConfig &config, const QString &fileName)
{
    return generateConfig(config.toJson(), fileName);
}

QString ConfigGenerator::generateConfig(const Json &document, const QString &fileName)
{
    try {
        const QString directory = _getValidConfigPath();
        // The document holds every node's password and UUID: owner-only, directory and file.
        const bool existed = QDir(directory).exists();
        if (!FileUtils::makeOwnerOnlyDirectory(directory)) {
            throw std::runtime_error(QStringLiteral("无法创建目录: %1").arg(directory).toStdString());
        }
        if (!existed) {
            m_logger.info(QStringLiteral("创建配置目录: %1").arg(directory));
        }
        const QString path = QDir(directory).filePath(fileName);
        const QByteArray bytes = yamlBytes(document);
        // Replaced whole through a temporary file: the core never reads a half-written document.
        QSaveFile file(path);
        if (!FileUtils::openOwnerOnly(file, QIODevice::WriteOnly) || file.write(bytes) != bytes.size()
            || !file.commit()) {
            throw std::runtime_error(QStringLiteral("%1: %2").arg(path, file.errorString()).toStdString());
        }
        m_logger.info(QStringLiteral("生成配置文件成功: %1").arg(path));
        return path;
    } catch (const std::exception &error) {
        m_logger.error(QStringLiteral("生成配置文件失败"), QString::fromUtf8(error.what()));
        throw;
    }
}

QString ConfigGenerator::_convertToYaml(const Json &document) const { return QString::fromUtf8(yamlBytes(document)); }

// The file's bytes straight from the writer's UTF-8: a long document is not decoded into a
// QString only to be encoded again.
QByteArray ConfigGenerator::yamlBytes(const Json &document) const
{
    try {
        return QByteArray::fromStdString(renderYaml(document));
    } catch (const std::exception &error) {
        m_logger.error(QStringLiteral("将配置对象转换为YAML字符串失败"), QString::fromUtf8(error.what()));
        return _convertToYamlFallback(document).toUtf8();
    }
}

std::string ConfigGenerator::renderYaml(const Json &document)
{
    // A long node list is most of the text: its slices are written side by side, each by an
    // emitter of its own, and joined. Below a few thousand nodes a thread costs more than it saves.
    constexpr std::size_t kItemsPerSlice = 2000;
    const auto proxies = document.is_object() ? document.find("proxies") : document.end();
    const std::size_t slices = proxies == document.end() || !proxies->is_array()
        ? 1
        : std::min<std::size_t>(std::max(1U, std::thread::hardware_concurrency()), proxies->size() / kItemsPerSlice);
    if (slices < 2) {
        return EventWriter().render(document);
    }

    const Json &items = *proxies;
    const auto boundary = [&](std::size_t slice) { return items.size() * slice / slices; };
    std::vector<std::future<std::string>> later;
    // The pieces hold only positions in the document, so they are copied, never moved: a
    // launch that fails leaves the piece intact for writing here.
    const auto start = [&later](const auto &render) {
        try {
            later.push_back(std::async(std::launch::async, render));
        } catch (const std::system_error &) {
            // No thread to be had: this piece is written here when its turn comes.
            later.push_back(std::async(std::launch::deferred, render));
        }
    };
    for (std::size_t slice = 1; slice < slices; ++slice) {
        start([&items, first = boundary(slice), last = boundary(slice + 1)] {
            return EventWriter().renderItems(items, first, last);
        });
    }
    // What follows the list holds the selector group, which names every node again.
    const auto afterProxies = std::next(proxies);
    if (afterProxies != document.end()) {
        start([afterProxies, end = document.end()] { return EventWriter().renderEntries(afterProxies, end); });
    }
    std::string text = EventWriter().renderEntries(document.begin(), afterProxies, &items, boundary(1));
    for (auto &piece : later) {
        text += piece.get();
    }
    return text;
}

std::string ConfigGenerator::renderJson(const Json &document, int indent)
{
    return document.dump(indent, ' ', false, Json::error_handler_t::replace);
}

bool ConfigGenerator::needsQuotes(std::string_view text)
{
    if (text.empty()) {
        return true;
    }
    // Null, the bool spellings of both YAML versions, the merge and value keys and the special
    // floats: none is longer than five characters, and most texts are, so they skip the list.
    static constexpr std::size_t kLongestWord = 5;
    if (text.size() <= kLongestWord) {
        static constexpr std::array<std::string_view, 13> kWords
            = { "~", "null", "true", "false", "yes", "no", "on", "off", "y", "n", "<<", "=", ".nan" };
        for (const auto word : kWords) {
            if (equalsIgnoringCase(text, word)) {
                return true;
            }
        }
        std::string_view unsigned_ = text;
        if (unsigned_.front() == '+' || unsigned_.front() == '-') {
            unsigned_.remove_prefix(1);
        }
        if (equalsIgnoringCase(unsigned_, ".inf")) {
            return true;
        }
    }
    // Numbers of every base, floats, sexagesimal numbers and times: quoting a few texts that
    // would have stayed text anyway costs nothing, missing one changes the document.
    bool hasDigit = false;
    bool numberish = true;
    for (std::size_t i = 0; numberish && i < text.size(); ++i) {
        hasDigit = hasDigit || isDigit(text[i]);
        numberish = isNumberish(text[i]);
    }
    if (hasDigit && numberish) {
        return true;
    }
    // Dates and timestamps ("2025-03-05", "2025-03-05T10:20:30Z").
    return text.size() >= 5 && isDigit(text[0]) && isDigit(text[1]) && isDigit(text[2]) && isDigit(text[3])
        && text[4] == '-';
}

QString ConfigGenerator::_convertToYamlFallback(const Json &document)
{
    QString out;
    _buildYaml(out, document, 0);
    return out;
}

void ConfigGenerator::_buildYaml(QString &out, const Json &map, int indent)
{
    const QString sp(indent, QLatin1Char(' '));
    for (const auto &[key, value] : map.items()) {
        const QString name = json::qstr(key);
        if (value.is_object()) {
            out += sp + name + QStringLiteral(":\n");
            _buildYaml(out, value, indent + 2);
        } else if (value.is_array()) {
            out += sp + name + QStringLiteral(":\n");
            for (const auto &item : value) {
                if (item.is_object()) {
                    out += sp + QStringLiteral("  -\n");
                    _buildYaml(out, item, indent + 4);
                } else {
                    out += sp + QStringLiteral("  - ") + plainText(item) + QLatin1Char('\n');
                }
            }
        } else {
            out += sp + name + QStringLiteral(": ") + plainText(value) + QLatin1Char('\n');
        }
    }
}
