#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class LogSink;

// One known process of a security product.
struct SecurityProcess {
    QString process;
    QString name;
    QString category;
};

// Before a start the dashboard asks whether the core can be run at all; when it cannot, which
// security products are present, so that the trust dialog can name them and the directories
// to trust. Nothing here fails outward: a failure is logged and becomes false, a shorter list
// or the built-in process list.
class SecurityHelper
{
public:
    static constexpr std::chrono::milliseconds kAccessTimeout { 15000 };
    static constexpr std::chrono::milliseconds kDefenderTimeout { 5000 };
    static constexpr std::chrono::milliseconds kProcessListTimeout { 10000 };

    // The platform's probes. `defender`: whether the Windows Defender probe succeeded (none on
    // platforms without one). `processList`: the text of the running processes' list, none when
    // it could not be had.
    struct Probes {
        std::function<QCoro::Task<std::optional<bool>>()> defender;
        std::function<QCoro::Task<std::optional<QString>>()> processList;
    };

    // `assetFile`: the known-process list; `appDirectory`: the program's installation directory.
    SecurityHelper(LogSink &logger, QString assetFile, QString appDirectory, Probes probes = platformProbes());

    // Whether the program at `path` exists and starts (any exit code counts).
    QCoro::Task<bool> checkProgramAccessible(QString path);
    // Detected products, each once, in the order found.
    QCoro::Task<QStringList> detectSecuritySoftware();
    // The directories a user should add to the product's trust list.
    [[nodiscard]] QStringList getTrustDirectorySuggestions() const;
    // The known processes: read from the asset once per process, else the built-in list.
    const std::vector<SecurityProcess> &loadSecurityProcesses();
    // How long the access check waits for the program to start and to end (tests shorten it).
    void setAccessTimeout(std::chrono::milliseconds timeout) { m_accessTimeout = timeout; }

    [[nodiscard]] static std::vector<SecurityProcess> builtInProcesses();
    // Windows: the Defender probe and "tasklist /FO CSV"; elsewhere the process names from
    // the platform layer and no Defender probe.
    [[nodiscard]] static Probes platformProbes();

private:
    LogSink &m_logger;
    QString m_assetFile;
    QString m_appDirectory;
    Probes m_probes;
    std::chrono::milliseconds m_accessTimeout = kAccessTimeout;
};
