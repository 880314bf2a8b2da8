// render-config: shows exactly what the client hands to the core. It runs a node list and an
// app_config.json through the same conversion and rendering as the client and writes the
// document as YAML (the profile file) or JSON (the "config" of a configuration update).

#include "app/adapter/node_adapter.h"
#include "app/core/app_logger.h"
#include "app/core/config_generator.h"
#include "app/models/app_config_model.h"
#include "app/models/clash_config.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <cstdio>
#include <stdexcept>

namespace
{
// Bad input: the message is for the user, the exit code says it failed.
class InputError : public std::runtime_error
{
public:
    // The text is stored as UTF-8, and main() decodes it as UTF-8 again, so file names with other
    // than ASCII characters survive the trip.
    explicit InputError(const QString &message)
        : std::runtime_error(message.toStdString())
    {
    }
};

// Goes to stderr, because standard output may be carrying the document.
void printError(const QString &message)
{
    const QByteArray bytes = (QStringLiteral("render-config: ") + message + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
}

// The word in what names the role of the file in the messages. Passing both values to one arg()
// call fills the places in a single pass, so a "%2" inside a path is not replaced.
Json readJsonFile(const QString &path, const QString &what)
{
    QFile file(path);
    if (!file.exists()) {
        throw InputError(QStringLiteral("%1 file not found: %2").arg(what, path));
    }
    if (!file.open(QIODevice::ReadOnly)) {
        throw InputError(QStringLiteral("cannot read %1 file %2: %3").arg(what, path, file.errorString()));
    }
    try {
        return json::parse(file.readAll());
    } catch (const JsonShapeError &error) {
        throw InputError(QStringLiteral("%1 file %2 is not JSON: %3").arg(what, path, QString::fromUtf8(error.what())));
    }
}

// Accepts the "data" array of the node list reply, or the whole reply envelope.
std::vector<NodeModel> readNodes(const QString &path)
{
    const Json root = readJsonFile(path, QStringLiteral("node list"));
    // Points into root instead of copying the list, so root has to stay alive until the nodes are
    // built.
    const Json *list = &root;
    if (root.is_object()) {
        const auto ret = root.find("ret");
        // A numeric ret of 0 marks a failed reply and is reported even if "data" is present. An
        // envelope without ret, or with one that is not a number, goes on to the "data" lookup.
        if (ret != root.end() && ret->is_number() && ret->get<double>() == 0) {
            const auto msg = root.find("msg");
            throw InputError(QStringLiteral("node list file %1 is a failed reply: %2")
                                 .arg(path,
                                     msg != root.end() && msg->is_string() ? json::qstr(msg->get<std::string>())
                                                                           : QStringLiteral("(no message)")));
        }
        const auto data = root.find("data");
        if (data == root.end()) {
            throw InputError(
                QStringLiteral("node list file %1: an object must be a reply envelope with a \"data\" list").arg(path));
        }
        list = &*data;
    }
    if (!list->is_array()) {
        throw InputError(QStringLiteral("node list file %1: expected a list of nodes, got %2")
                             .arg(path, QString::fromUtf8(list->type_name())));
    }
    std::vector<NodeModel> nodes;
    nodes.reserve(list->size());
    // The index ends up in the error message and counts from zero: "node 0" is the first entry.
    for (std::size_t i = 0; i < list->size(); ++i) {
        try {
            nodes.push_back(NodeModel::fromJson(list->at(i)));
        } catch (const JsonShapeError &error) {
            throw InputError(
                QStringLiteral("node list file %1: node %2: %3").arg(path).arg(i).arg(QString::fromUtf8(error.what())));
        }
    }
    return nodes;
}

// Text that is not JSON is already reported by readJsonFile(); the catch here covers valid JSON
// whose content does not fit the model.
AppConfigModel readConfig(const QString &path)
{
    const Json root = readJsonFile(path, QStringLiteral("configuration"));
    try {
        return AppConfigModel::fromJson(root);
    } catch (const JsonShapeError &error) {
        throw InputError(QStringLiteral("configuration file %1: %2").arg(path, QString::fromUtf8(error.what())));
    }
}

void writeOutput(const QString &path, const QByteArray &bytes)
{
    if (path.isEmpty() || path == QLatin1String("-")) {
        // fwrite() may only fill the stream's buffer, so a full disk can show up as late as
        // fflush(); both results are checked.
        if (std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout)
                != static_cast<std::size_t>(bytes.size())
            || std::fflush(stdout) != 0) {
            throw InputError(QStringLiteral("cannot write to standard output"));
        }
        return;
    }
    // QSaveFile writes to a temporary file and replaces the target in commit(), so a failed run
    // leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw InputError(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    }
}

int run(const QCommandLineParser &parser)
{
    if (!parser.isSet(QStringLiteral("nodes")) || !parser.isSet(QStringLiteral("config"))) {
        throw InputError(QStringLiteral("--nodes and --config are required (see --help)"));
    }
    const QString format = parser.value(QStringLiteral("format")).toLower();
    if (format != QLatin1String("yaml") && format != QLatin1String("json")) {
        throw InputError(
            QStringLiteral("--format must be yaml or json, got \"%1\"").arg(parser.value(QStringLiteral("format"))));
    }
    std::optional<QString> selectedId;
    if (parser.isSet(QStringLiteral("selected"))) {
        bool ok = false;
        const QString text = parser.value(QStringLiteral("selected")).trimmed();
        const int id = text.toInt(&ok);
        if (!ok) {
            throw InputError(QStringLiteral("--selected expects a node id (a whole number), got \"%1\"").arg(text));
        }
        selectedId = QString::number(id);
    }

    CoreDefaults defaults = CoreDefaults::builtIn();
    if (parser.isSet(QStringLiteral("defaults"))) {
        const QString path = parser.value(QStringLiteral("defaults"));
        try {
            defaults = CoreDefaults::fromJson(readJsonFile(path, QStringLiteral("core defaults")));
        } catch (const JsonShapeError &error) {
            throw InputError(QStringLiteral("core defaults file %1: %2").arg(path, QString::fromUtf8(error.what())));
        }
    }

    const std::vector<NodeModel> nodes = readNodes(parser.value(QStringLiteral("nodes")));
    AppConfigModel config = readConfig(parser.value(QStringLiteral("config")));
    config.tun = tunSectionFor(config.tun, parser.isSet(QStringLiteral("tun")));

    // The client's logger writes to the console until it has a directory; give it a scratch
    // one so that nothing but the document reaches standard output.
    QTemporaryDir logDirectory;
    AppLogger logger;
    if (logDirectory.isValid()) {
        logger.initialize(logDirectory.path());
    }
    NodeAdapter adapter(logger);

    ClashConfig document;
    try {
        document = adapter.convertToClashConfig(nodes, config, selectedId, defaults);
    } catch (const JsonShapeError &error) {
        throw InputError(QStringLiteral("configuration file %1: %2")
                             .arg(parser.value(QStringLiteral("config")), QString::fromUtf8(error.what())));
    }
    for (const auto &entry : logger.history(LogType::app)) {
        if (entry.level >= LogLevel::warning) {
            printError(QStringLiteral("note: %1").arg(entry.message));
        }
    }

    const Json tree = std::move(document).toJson();
    QByteArray bytes;
    if (format == QLatin1String("json")) {
        bytes = QByteArray::fromStdString(ConfigGenerator::renderJson(tree, 2));
        bytes.append('\n');
    } else {
        bytes = QByteArray::fromStdString(ConfigGenerator::renderYaml(tree));
    }
    writeOutput(parser.value(QStringLiteral("output")), bytes);
    return 0;
}
} // namespace

// Exit code 0 means the document was written or help was shown, 1 that the run failed, and 2 that
// the command line could not be understood.
int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("render-config"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Writes the core configuration document the client would generate from a node list and an "
                       "app_config.json."));
    parser.addHelpOption();
    parser.addOptions({
        { QStringLiteral("nodes"),
            QStringLiteral("Node list: the JSON array of the node list reply's \"data\", or the whole reply."),
            QStringLiteral("file") },
        { QStringLiteral("config"), QStringLiteral("The client's app_config.json."), QStringLiteral("file") },
        { QStringLiteral("selected"), QStringLiteral("Id of the selected node."), QStringLiteral("id") },
        { QStringLiteral("defaults"),
            QStringLiteral("The bundle's core_defaults.json (default: the built-in values, which the repository's "
                           "file repeats)."),
            QStringLiteral("file") },
        { QStringLiteral("tun"), QStringLiteral("Build the document for TUN mode.") },
        { QStringLiteral("format"), QStringLiteral("yaml (the profile file, default) or json (the socket's form)."),
            QStringLiteral("format"), QStringLiteral("yaml") },
        { QStringLiteral("output"), QStringLiteral("Write to this file instead of standard output."),
            QStringLiteral("file") },
    });
    // parse() leaves errors to the caller, whereas process() would print them and exit by itself.
    // The price is that --help needs its own check below.
    if (!parser.parse(QCoreApplication::arguments())) {
        printError(parser.errorText());
        return 2;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        // showHelp() ends the program, so the checks after it do not run.
        parser.showHelp(0);
    }
    if (!parser.positionalArguments().isEmpty()) {
        printError(QStringLiteral("unexpected argument \"%1\" (see --help)").arg(parser.positionalArguments().first()));
        return 2;
    }
    try {
        return run(parser);
    } catch (const InputError &error) {
        printError(QString::fromUtf8(error.what()));
        return 1;
    } catch (const std::exception &error) {
        printError(QStringLiteral("failed: %1").arg(QString::fromUtf8(error.what())));
        return 1;
    }
}
