#include "config_generator.h"

#include "app/models/clash_config.h"
#include "app_logger.h"
#include "path_manager.h"

#include <QDir>
#include <QSaveFile>
#include <QStandardPaths>

#include <yaml-cpp/yaml.h>

#include <array>
#include <cctype>
#include <cmath>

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
        if (std::tolower(static_cast<unsigned char>(text[i])) != word[i]) {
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

void emitText(YAML::Emitter &out, const std::string &text)
{
    if (ConfigGenerator::needsQuotes(text)) {
        out << YAML::DoubleQuoted << text;
    } else {
        out << text;
    }
}

void emitValue(YAML::Emitter &out, const Json &value)
{
    switch (value.type()) {
    case Json::value_t::object:
        out << YAML::BeginMap;
        for (const auto &[key, item] : value.items()) {
            out << YAML::Key;
            emitText(out, key);
            out << YAML::Value;
            emitValue(out, item);
        }
        out << YAML::EndMap;
        break;
    case Json::value_t::array:
        out << YAML::BeginSeq;
        for (const auto &item : value) {
            emitValue(out, item);
        }
        out << YAML::EndSeq;
        break;
    case Json::value_t::string:
        emitText(out, value.get_ref<const std::string &>());
        break;
    case Json::value_t::boolean:
        out << value.get<bool>();
        break;
    case Json::value_t::number_integer:
        out << value.get<std::int64_t>();
        break;
    case Json::value_t::number_unsigned:
        out << value.get<std::uint64_t>();
        break;
    case Json::value_t::number_float:
        out << floatText(value.get<double>());
        break;
    case Json::value_t::null:
    case Json::value_t::discarded:
        out << YAML::Null;
        break;
    case Json::value_t::binary:
        throw YamlRenderError("binary values have no YAML form");
    }
    if (!out.good()) {
        throw YamlRenderError(out.GetLastError());
    }
}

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

ConfigGenerator::ConfigGenerator(PathManager &paths)
    : ConfigGenerator(paths, AppLogger::getInstance())
{
}

ConfigGenerator &ConfigGenerator::getInstance()
{
    static ConfigGenerator instance(PathManager::getInstance());
    return instance;
}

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
        if (!QDir(directory).exists()) {
            if (!QDir().mkpath(directory)) {
                throw std::runtime_error(QStringLiteral("无法创建目录: %1").arg(directory).toStdString());
            }
            m_logger.info(QStringLiteral("创建配置目录: %1").arg(directory));
        }
        const QString path = QDir(directory).filePath(fileName);
        const QByteArray bytes = _convertToYaml(document).toUtf8();
        // Replaced whole through a temporary file: the core never reads a half-written document.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
            throw std::runtime_error(QStringLiteral("%1: %2").arg(path, file.errorString()).toStdString());
        }
        m_logger.info(QStringLiteral("生成配置文件成功: %1").arg(path));
        return path;
    } catch (const std::exception &error) {
        m_logger.error(QStringLiteral("生成配置文件失败"), QString::fromUtf8(error.what()));
        throw;
    }
}

QString ConfigGenerator::_convertToYaml(const Json &document) const
{
    try {
        return QString::fromStdString(renderYaml(document));
    } catch (const std::exception &error) {
        m_logger.error(QStringLiteral("将配置对象转换为YAML字符串失败"), QString::fromUtf8(error.what()));
        return _convertToYamlFallback(document);
    }
}

std::string ConfigGenerator::renderYaml(const Json &document)
{
    try {
        YAML::Emitter out;
        out.SetIndent(2);
        out.SetMapFormat(YAML::Block);
        out.SetSeqFormat(YAML::Block);
        emitValue(out, document);
        if (!out.good()) {
            throw YamlRenderError(out.GetLastError());
        }
        std::string text = out.c_str();
        text.push_back('\n');
        return text;
    } catch (const YAML::Exception &error) {
        throw YamlRenderError(error.what());
    }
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
    // Null, the bool spellings of both YAML versions and the merge and value keys.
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
    // Numbers of every base, floats, sexagesimal numbers and times: quoting a few texts that
    // would have stayed text anyway costs nothing, missing one changes the document.
    bool hasDigit = false;
    bool numberish = true;
    for (const char c : text) {
        hasDigit = hasDigit || isDigit(c);
        numberish = numberish && isNumberish(c);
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
