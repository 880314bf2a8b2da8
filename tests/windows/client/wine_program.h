#pragma once

// The packaged Windows program under Wine, for the tests that use it as a user would: Wine in a
// prefix of the test's own, the program's processes seen from Linux, and a copy of the program
// (unpacked, or installed) pointed at the account sandbox. Needs KELMAR_WINE and
// KELMAR_WINDOWS_PACKAGE defined.

#include "account_sandbox_process.h"
#include "wait_until.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

inline const QString kPackage = QStringLiteral(KELMAR_WINDOWS_PACKAGE);
inline const QString kInternetSettings
    = QStringLiteral(R"(HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings)");
inline const QString kRunKey = QStringLiteral(R"(HKCU\Software\Microsoft\Windows\CurrentVersion\Run)");

// Wine in a private prefix; Wine passes no QT_* variable to the program.
class Wine
{
public:
    Wine(QProcessEnvironment display, QString prefix)
        : m_env(std::move(display))
        , m_prefix(std::move(prefix))
    {
        m_env.insert(QStringLiteral("WINEPREFIX"), m_prefix);
        m_env.insert(QStringLiteral("WINEARCH"), QStringLiteral("win64"));
        m_env.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
        // No menu entries on the Linux desktop for the shortcuts a program makes in the prefix.
        m_env.insert(QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("mscoree,mshtml=;winemenubuilder.exe=d"));
        // Direct3D 11 draws a blank window under Wine (not on Windows).
        m_env.insert(QStringLiteral("QSG_RHI_BACKEND"), QStringLiteral("opengl"));
        // With the threaded render loop the process does not end under Wine: main returns, with
        // the window, the QML engine, the application and every static object gone, and then
        // Wine's own process exit waits forever beside Mesa's software-rendering threads, which
        // Windows does not have. A GL context made on the main thread lets it end.
        m_env.insert(QStringLiteral("QSG_RENDER_LOOP"), QStringLiteral("basic"));
    }

    [[nodiscard]] const QProcessEnvironment &environment() const { return m_env; }
    [[nodiscard]] const QString &prefix() const { return m_prefix; }

    // Ends every process of the prefix at once, as a crash or a forced end would.
    void killSession() const { server({ QStringLiteral("-k") }); }
    // Waits until every process of the prefix has ended (and Wine's server with them).
    bool waitForSession() const { return server({ QStringLiteral("-w") }); }

    QString run(const QStringList &arguments) const
    {
        QProcess process;
        process.setProcessEnvironment(m_env);
        process.start(QStringLiteral(KELMAR_WINE), arguments);
        process.waitForFinished(60000);
        return QString::fromLocal8Bit(process.readAllStandardOutput());
    }

    // The exit code of a Windows program run to its end; -1 when it did not end in time.
    int execute(const QStringList &arguments, std::chrono::milliseconds timeout = std::chrono::seconds(120)) const
    {
        QProcess process;
        process.setProcessEnvironment(m_env);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(QStringLiteral(KELMAR_WINE), arguments);
        if (!process.waitForFinished(static_cast<int>(timeout.count()))
            || process.exitStatus() != QProcess::NormalExit) {
            process.kill();
            process.waitForFinished();
            return -1;
        }
        return process.exitCode();
    }

    // A value of the registry, as `reg query` prints it; empty when there is none.
    [[nodiscard]] QString registryValue(const QString &key, const QString &name) const
    {
        const QString out = run({ QStringLiteral("reg"), QStringLiteral("query"), key, QStringLiteral("/v"), name });
        const QRegularExpression value(
            QStringLiteral(R"(^\s+)") + QRegularExpression::escape(name) + QStringLiteral(R"(\s+REG_\w+\s+(.*?)\r?$)"),
            QRegularExpression::MultilineOption);
        return value.match(out).captured(1);
    }

    // The value of one entry of WinINet's settings in the registry.
    [[nodiscard]] QString internetSetting(const QString &name) const { return registryValue(kInternetSettings, name); }

    void setRegistryValue(const QString &key, const QString &name, const QString &type, const QString &data) const
    {
        run({ QStringLiteral("reg"), QStringLiteral("add"), key, QStringLiteral("/v"), name, QStringLiteral("/t"), type,
            QStringLiteral("/d"), data, QStringLiteral("/f") });
    }

    // The user's own proxy server, as WinINet keeps it; under Wine that and ProxyEnable are all
    // it keeps (it neither reads nor writes AutoConfigURL or Connections\DefaultConnectionSettings).
    void setProxyServer(const QString &server) const
    {
        setRegistryValue(kInternetSettings, QStringLiteral("ProxyServer"), QStringLiteral("REG_SZ"), server);
    }

    void setProxyEnabled(bool on) const
    {
        setRegistryValue(kInternetSettings, QStringLiteral("ProxyEnable"), QStringLiteral("REG_DWORD"),
            on ? QStringLiteral("1") : QStringLiteral("0"));
    }

    // The user's choice between light and dark apps.
    void setLightTheme(bool light) const
    {
        setRegistryValue(QStringLiteral(R"(HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize)"),
            QStringLiteral("AppsUseLightTheme"), QStringLiteral("REG_DWORD"),
            light ? QStringLiteral("1") : QStringLiteral("0"));
    }

    // The user's Run key value that starts the program at sign-in; empty when there is none.
    [[nodiscard]] QString startWithSystemValue() const { return registryValue(kRunKey, QStringLiteral("kelmar")); }
    void removeStartWithSystemValue() const
    {
        run({ QStringLiteral("reg"), QStringLiteral("delete"), kRunKey, QStringLiteral("/v"), QStringLiteral("kelmar"),
            QStringLiteral("/f") });
    }

    // The user's folders in the prefix, where Linux sees them.
    [[nodiscard]] QString userFolder(const QString &relative) const
    {
        return QStringLiteral("%1/drive_c/users/%2/%3")
            .arg(m_prefix, qEnvironmentVariable("USER", QStringLiteral("root")), relative);
    }

    // Where the program keeps its preferences: the user's roaming application data.
    [[nodiscard]] QString preferenceFile() const
    {
        return userFolder(QStringLiteral("AppData/Roaming/Quenlow/kelmar.ini"));
    }

    // The locale Wine's programs start in: the Windows user's language and formats.
    void setLocale(const QString &locale)
    {
        m_env.insert(QStringLiteral("LANG"), locale);
        for (const char *name : { "LC_ALL", "LC_MESSAGES", "LANGUAGE" }) {
            m_env.remove(QString::fromLatin1(name));
        }
    }

    // A preference store holding only the screens' language, as the settings row keeps it
    // ("zh_CN", "zh_TW", "en"): the program starts in it whatever Windows' language.
    void storeLanguage(const QString &language) const
    {
        const QString file = preferenceFile();
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            out.write(QStringLiteral("[General]\r\nui_language=%1\r\n").arg(language).toUtf8());
        }
    }

private:
    bool server(const QStringList &arguments) const
    {
        QProcess server;
        server.setProcessEnvironment(m_env);
        server.start(QStringLiteral("wineserver"), arguments);
        return server.waitForFinished(60000) && server.exitCode() == 0;
    }

    QProcessEnvironment m_env;
    QString m_prefix;
};

// The Linux processes whose command line matches `pattern`.
inline QStringList pidsOf(const QString &pattern)
{
    QProcess pgrep;
    pgrep.start(QStringLiteral("pgrep"), { QStringLiteral("-f"), pattern });
    pgrep.waitForFinished(10000);
    return QString::fromLatin1(pgrep.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The Linux processes that carry the Windows core, and the program.
inline QStringList corePids() { return pidsOf(QStringLiteral(R"(assets\\help\\libclash-helper\.exe)")); }
inline QStringList programPids() { return pidsOf(QStringLiteral(R"(kelmar\.exe)")); }

// The program pointed at the sandbox, with ports of its own: a private copy of the package, or
// the copy an installer put in place.
class PackagedProgram
{
public:
    // The HTTPS entries answer with a certificate the program rightly distrusts, so it falls
    // back to the two plain-HTTP entries, as against the real servers' fail-over list.
    PackagedProgram(const Wine &wine, const AccountSandbox &sandbox)
        : m_wine(wine)
        , m_sandbox(sandbox)
        , m_copy(std::make_unique<QTemporaryDir>())
        , m_dir(m_copy->path())
        , m_executable(QDir(m_dir).filePath(QStringLiteral("kelmar.exe")))
    {
        QProcess::execute(QStringLiteral("cp"), { QStringLiteral("-r"), kPackage + QStringLiteral("/."), m_dir });
        prepare();
    }

    // The program installed in `directory` (where Linux sees it), started as its shortcut does,
    // by its Windows path `executable`.
    PackagedProgram(const Wine &wine, const AccountSandbox &sandbox, QString directory, QString executable)
        : m_wine(wine)
        , m_sandbox(sandbox)
        , m_dir(std::move(directory))
        , m_executable(std::move(executable))
    {
        prepare();
    }

    ~PackagedProgram()
    {
        if (m_process && m_process->state() != QProcess::NotRunning) {
            m_process->kill();
            m_process->waitForFinished(10000);
        }
        for (const QString &pid : corePids()) {
            QProcess::execute(QStringLiteral("kill"), { QStringLiteral("-9"), pid });
        }
    }

    // The bundle's account servers and core defaults: the sandbox's, and names under .invalid.
    void pointAtSandbox() const
    {
        write(QStringLiteral("data/bundle/assets/config/api_servers.json"),
            QStringLiteral(R"({"servers": ["%1", "%1", "%2", "%2", "%1", "%1", "%1", "%1"]})")
                .arg(m_sandbox.httpsUrl(), m_sandbox.httpUrl()));
        write(QStringLiteral("data/bundle/assets/config/core_defaults.json"), QStringLiteral(R"({
  "mainland-doh-resolvers": ["https://doh1.kelmar.invalid/dns-query", "https://doh2.kelmar.invalid/dns-query"],
  "geox-url": {"geoip": "https://geodata.kelmar.invalid/geoip.dat", "geosite": "https://geodata.kelmar.invalid/geosite.dat",
    "mmdb": "https://geodata.kelmar.invalid/geoip.metadb", "asn": "https://geodata.kelmar.invalid/GeoLite2-ASN.mmdb"},
  "geodata-site-domain": "geodata.kelmar.invalid",
  "latency-test-url": "http://127.0.0.1:9/",
  "reality-server-name": "reality-sni.kelmar.invalid"
})"));
    }

    // Starts the program in a new process, from its folder as its shortcut does. The process
    // before is handed back: still running when the new one is its successor.
    std::unique_ptr<QProcess> start(const QStringList &arguments = {})
    {
        std::unique_ptr<QProcess> before = std::exchange(m_process, std::make_unique<QProcess>());
        m_process->setProcessEnvironment(m_wine.environment());
        m_process->setWorkingDirectory(m_dir);
        m_process->setProcessChannelMode(QProcess::MergedChannels);
        // Into a file: through a pipe Wine hands the console lines over only once the program ends.
        m_console = m_consoles.filePath(QStringLiteral("console-%1.txt").arg(++m_starts));
        m_process->setStandardOutputFile(m_console);
        m_process->start(QStringLiteral(KELMAR_WINE), QStringList { m_executable } + arguments);
        m_process->waitForStarted(20000);
        return before;
    }

    [[nodiscard]] QString appLog() const
    {
        QFile file(appLogPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    void removeAppLog() const { QFile::remove(appLogPath()); }

    [[nodiscard]] bool logs(const QString &text, std::chrono::milliseconds timeout = std::chrono::seconds(60)) const
    {
        return ::waitUntil([&] { return appLog().contains(text); }, timeout);
    }

    // What Wine and the program wrote to the console since it started.
    [[nodiscard]] QString output() const
    {
        QFile file(m_console);
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
    }

    [[nodiscard]] QString path(const QString &relative) const { return QDir(m_dir).filePath(relative); }
    [[nodiscard]] int mixedPort() const { return m_mixedPort; }
    QProcess &process() { return *m_process; }
    // The program's file as Windows names it.
    [[nodiscard]] QString windowsPath() const
    {
        return m_copy ? QStringLiteral("Z:") + QString(m_executable).replace(u'/', u'\\') : m_executable;
    }

private:
    void prepare()
    {
        pointAtSandbox();
        // Ports nobody else holds: the defaults may be taken by another test's core.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        m_mixedPort = probe.serverPort();
        probe.close();
        QDir(m_dir).mkpath(QStringLiteral("data/configs"));
        write(QStringLiteral("data/configs/app_config.json"),
            QStringLiteral(R"({"mixed-port": %1, "port": %2, "socks-port": %3})")
                .arg(m_mixedPort)
                .arg(m_mixedPort + 1)
                .arg(m_mixedPort + 2));
    }

    [[nodiscard]] QString appLogPath() const
    {
        return path(
            QStringLiteral("data/logs/app_%1.log").arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))));
    }

    void write(const QString &relative, const QString &text) const
    {
        QFile file(path(relative));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            file.write(text.toUtf8());
        }
    }

    const Wine &m_wine;
    const AccountSandbox &m_sandbox;
    std::unique_ptr<QTemporaryDir> m_copy;
    QString m_dir;
    QString m_executable;
    QTemporaryDir m_consoles;
    std::unique_ptr<QProcess> m_process;
    QString m_console;
    int m_starts = 0;
    int m_mixedPort = 0;
};

// Where things are on the program's 500-wide window, measured from its top-left corner.
struct Layout {
    static constexpr QPoint loginEmail { 250, 377 };
    static constexpr QPoint loginPassword { 200, 445 };
    static constexpr QPoint rememberMe { 53, 511 };
    static constexpr QPoint loginButton { 250, 584 };
    // The English form: its Latin lines are lower than Chinese ones, so it sits higher.
    static constexpr QPoint englishLoginEmail { 250, 350 };
    static constexpr QPoint englishLoginButton { 250, 544 };
    static constexpr QPoint powerButton { 250, 409 };
    static constexpr QPoint nodeSelector { 250, 589 };
    static constexpr QPoint firstNodeCard { 250, 123 };
    static constexpr QPoint titleStrip { 120, 16 };
    static constexpr QPoint dashboardTab { 83, 890 };
    static constexpr QPoint settingsTab { 417, 890 };
    static constexpr QPoint startWithSystemSwitch { 431, 487 };
};
