#pragma once

#include "app/models/json.h"

#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

class AppLogger;
class PathManager;
struct ClashConfig;

// The YAML writer could not render the document.
class YamlRenderError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Turns the core configuration document into the YAML file the core reads, in the core's
// profile directory. The same ordered tree is what goes over the socket as JSON.
class ConfigGenerator
{
public:
    // The per-user application-support directory; nullopt (or a throw) when it cannot be had.
    using AppSupportLocator = std::function<std::optional<QString>()>;

    // `appSupport` empty: the operating system's writable application-data location.
    explicit ConfigGenerator(PathManager &paths, AppLogger &logger, AppSupportLocator appSupport = {});
    static ConfigGenerator &getInstance();

    // Writes {profile directory}/{fileName} and returns its full path. Throws
    // std::runtime_error when the directory or the file cannot be written.
    QString generateConfig(const ClashConfig &config, const QString &fileName);
    // The same for a document already in its tree form, so a caller that also sends the tree
    // builds it once.
    QString generateConfig(const Json &document, const QString &fileName);

    // The profile directory, with the fall-backs for a path manager that was never set up.
    // Never fails.
    [[nodiscard]] QString _getValidConfigPath() const;

    // The document as YAML, falling back to the simple writer when the YAML writer fails.
    [[nodiscard]] QString _convertToYaml(const Json &document) const;

    // Block-style YAML that keeps every value's type: text that a reader would take for a
    // number, a bool, null or a date is quoted. Throws YamlRenderError.
    [[nodiscard]] static std::string renderYaml(const Json &document);
    // The socket's rendering of the same tree.
    [[nodiscard]] static std::string renderJson(const Json &document, int indent = -1);

    // The last-resort writer: plain "key: value" lines, nothing quoted or escaped.
    [[nodiscard]] static QString _convertToYamlFallback(const Json &document);

    // True when a plain scalar with this text would read back as something other than text.
    [[nodiscard]] static bool needsQuotes(std::string_view text);

private:
    [[nodiscard]] QByteArray yamlBytes(const Json &document) const;
    static void _buildYaml(QString &out, const Json &map, int indent);

    PathManager &m_paths;
    AppLogger &m_logger;
    AppSupportLocator m_appSupport;
};
