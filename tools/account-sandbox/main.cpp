// account-sandbox: a local stand-in for the account service, for development, demos and
// tests. Listens on 127.0.0.1 only.

#include "account_store.h"
#include "catalog.h"
#include "fault_injector.h"
#include "node_listeners.h"
#include "sandbox_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QTextStream>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>
#include <unistd.h>
#endif

namespace
{
const QString kDemoEmail = QStringLiteral("demo@kelmar.invalid");
const QString kDemoPassword = QStringLiteral("kelmar-demo-8383");

// Returns the exit code, so a startup check in main can end with "return fail(...)". The text goes
// to stderr and leaves stdout to the startup lines.
int fail(const QString &message)
{
    QTextStream(stderr) << "account-sandbox: " << message << Qt::endl;
    return 2;
}

// Reads the value as a wider number first, so that 70000 is refused instead of being cut to 4464
// by the cast. Negative, empty or non-numeric text fails in toUInt; 0 passes and means any free
// port.
std::optional<quint16> portOption(const QCommandLineParser &parser, const QString &name)
{
    bool ok = false;
    const uint value = parser.value(name).toUInt(&ok);
    if (!ok || value > 65535) {
        return std::nullopt;
    }
    return static_cast<quint16>(value);
}

// An unreadable file and an empty one both give empty bytes; the caller notices when no
// certificate or key comes out of them.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QSslKey must be told the algorithm in advance and is null after a wrong guess, so each one is
// tried in turn. No passphrase is passed, so an encrypted key ends as a null key too.
QSslKey readKey(const QByteArray &pem)
{
    for (auto algorithm : { QSsl::Rsa, QSsl::Ec, QSsl::Dsa }) {
        QSslKey key(pem, algorithm, QSsl::Pem);
        if (!key.isNull()) {
            return key;
        }
    }
    return {};
}
} // namespace

// The objects below live on the stack in order of dependence: the server holds references to the
// accounts, catalog and faults, so it is declared last and destroyed first.
int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("account-sandbox"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local account service for kelmar (loopback only)."));
    parser.addHelpOption();
    parser.addOptions({
        { QStringLiteral("port"), QStringLiteral("Plain-HTTP port on 127.0.0.1 (0: any free port)."),
            QStringLiteral("port"), QStringLiteral("8383") },
        { QStringLiteral("tls-port"), QStringLiteral("Also serve HTTPS on this port (needs --cert and --key)."),
            QStringLiteral("port") },
        { QStringLiteral("cert"), QStringLiteral("PEM certificate for HTTPS."), QStringLiteral("file") },
        { QStringLiteral("key"), QStringLiteral("PEM private key for HTTPS."), QStringLiteral("file") },
        { QStringLiteral("fault"), QStringLiteral("A fault as JSON, as POST /__sandbox/faults takes it (repeatable)."),
            QStringLiteral("json") },
        { QStringLiteral("update"), QStringLiteral("The release offered: none, optional or forced."),
            QStringLiteral("kind"), QStringLiteral("none") },
        { QStringLiteral("demo-email"), QStringLiteral("E-mail of the demo account."), QStringLiteral("email"),
            kDemoEmail },
        { QStringLiteral("demo-password"), QStringLiteral("Password of the demo account."), QStringLiteral("password"),
            kDemoPassword },
        { QStringLiteral("quiet"), QStringLiteral("Do not log requests.") },
        { QStringLiteral("watch-stdin"),
            QStringLiteral("Exit when standard input closes (so a test that dies takes its sandbox with it).") },
    });
    // Ends the process itself for --help or an unknown option.
    parser.process(application);

    const auto port = portOption(parser, QStringLiteral("port"));
    if (!port) {
        return fail(QStringLiteral("--port must be a port number"));
    }

    NodeListeners listeners;
    if (!listeners.open(Catalog::kListeningNodes)) {
        return fail(QStringLiteral("cannot open the node listeners on 127.0.0.1"));
    }
    AccountStore accounts(parser.value(QStringLiteral("demo-email")), parser.value(QStringLiteral("demo-password")));
    Catalog catalog(listeners);
    if (!catalog.offerUpdate(parser.value(QStringLiteral("update")))) {
        return fail(QStringLiteral("bad --update: none, optional or forced"));
    }
    FaultInjector faults;
    for (const auto &spec : parser.values(QStringLiteral("fault"))) {
        const auto parsed = sandboxjson::parse(spec.toUtf8());
        // Stands as the error unless parsing succeeds; add() then replaces it, with nothing when
        // the spec is accepted.
        std::optional<QString> problem = QStringLiteral("not JSON");
        if (parsed) {
            try {
                // JSON access throws on a value of the wrong type; that becomes the same kind of
                // error text as a refused spec.
                problem = faults.add(*parsed);
            } catch (const Json::exception &error) {
                problem = QString::fromUtf8(error.what());
            }
        }
        if (problem) {
            // The two-argument arg() fills both places in one pass, so a "%2" inside the spec, as
            // in "%2F", is not taken for a placeholder.
            return fail(QStringLiteral("bad --fault %1: %2").arg(spec, *problem));
        }
    }

    SandboxServer server(accounts, catalog, faults, parser.isSet(QStringLiteral("quiet")));
    const quint16 httpPort = server.listenHttp(*port);
    if (httpPort == 0) {
        return fail(QStringLiteral("cannot listen on 127.0.0.1:%1").arg(*port));
    }
    // Built from the port actually bound, which with --port 0 is known only now. Requests are not
    // handled before exec() runs, so none sees the catalog without its base URL.
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(httpPort);
    catalog.setBaseUrl(base);

    QTextStream out(stdout);
    out << "account-sandbox: listening on " << base << Qt::endl;
    if (parser.isSet(QStringLiteral("tls-port"))) {
        const auto tlsPort = portOption(parser, QStringLiteral("tls-port"));
        if (!tlsPort) {
            return fail(QStringLiteral("--tls-port must be a port number"));
        }
        // A missing --cert or --key gives an empty path, then empty bytes, then a null object, so
        // the check below covers absent, unreadable and malformed files alike.
        const QSslCertificate certificate(readFile(parser.value(QStringLiteral("cert"))), QSsl::Pem);
        const QSslKey key = readKey(readFile(parser.value(QStringLiteral("key"))));
        if (certificate.isNull() || key.isNull()) {
            return fail(QStringLiteral("--tls-port needs a readable PEM --cert and --key"));
        }
        const quint16 boundTls = server.listenHttps(*tlsPort, certificate, key);
        if (boundTls == 0) {
            return fail(QStringLiteral("cannot listen on 127.0.0.1:%1 for HTTPS").arg(*tlsPort));
        }
        out << "account-sandbox: listening on https://127.0.0.1:" << boundTls << Qt::endl;
    }
    out << "account-sandbox: demo account " << parser.value(QStringLiteral("demo-email")) << " / "
        << parser.value(QStringLiteral("demo-password")) << Qt::endl;
    out << "account-sandbox: node ports";
    for (int index = 0; index < Catalog::kListeningNodes; ++index) {
        out << ' ' << listeners.port(index);
    }
    out << ", closed " << listeners.closedPort() << Qt::endl;
#ifdef Q_OS_UNIX
    if (parser.isSet(QStringLiteral("watch-stdin"))) {
        auto *notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &application);
        QObject::connect(notifier, &QSocketNotifier::activated, &application, [notifier] {
            char buffer[256];
            // Input is read only to be thrown away, since unread bytes would fire the notifier
            // again. 0 is end of file and a negative result an error; both stop the sandbox. The
            // notifier is switched off first because a closed input stays readable.
            if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
                notifier->setEnabled(false);
                QCoreApplication::quit();
            }
        });
    }
#endif
    // Printed after all ports are open and flushed by endl, so a parent process can wait for this
    // line before connecting.
    out << "account-sandbox: ready" << Qt::endl;
    return QCoreApplication::exec();
}
