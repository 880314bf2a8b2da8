#include "security_helper.h"

#include "app/base/completion.h"
#include "app/base/log_sink.h"

#include <QCoroProcess>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTimer>

#include <map>
#include <memory>
#include <stdexcept>

#ifndef Q_OS_WIN
#include "app/platform/linux/proc_process_control.h"
#endif

namespace
{
// The flags tell the outcomes apart. Neither started nor timedOut means the launch failed;
// timedOut without started means it was still starting; both mean it ran too long. Only with
// `finished` do exitCode and output say anything.
struct RunResult {
    bool started = false;
    bool timedOut = false;
    bool finished = false;
    int exitCode = -1;
    QString output;
    QString error;
};

// Runs `program` and waits for it at most `timeout`. A process that outlives the wait is left
// alone; it deletes itself when it ends.
QCoro::Task<RunResult> run(QString program, QStringList arguments, std::chrono::milliseconds timeout)
{
    RunResult result;
    auto *process = new QProcess();
    // Sends standard error into standard output, so the single readAll() at the end returns both.
    process->setProcessChannelMode(QProcess::MergedChannels);
    auto wrapped = qCoro(*process);
    // Ends at the first of: started, failed to start, time-out. Waiting for "started" alone
    // would sit out the whole time-out for a program that cannot be run at all.
    enum class Startup { started, failed, timedOut };
    Completion<Startup> startup;
    // The signals are connected before start(), because QProcess can report a failed launch from
    // within that call. Connected later, the failure would be missed and the wait would last until
    // the timer fires.
    QObject::connect(process, &QProcess::started, process, [startup]() mutable { startup.complete(Startup::started); });
    QObject::connect(process, &QProcess::errorOccurred, process, [startup](QProcess::ProcessError error) mutable {
        if (error == QProcess::FailedToStart) {
            startup.complete(Startup::failed);
        }
    });
    // With the process as context object the timer is dropped when the process is deleted, so it
    // can't fire for a process that is gone.
    QTimer::singleShot(timeout, process, [startup]() mutable { startup.complete(Startup::timedOut); });
    process->start(program, arguments, QIODevice::ReadOnly);
    const Startup outcome = co_await startup;
    if (outcome == Startup::failed) {
        result.error = process->errorString();
        process->deleteLater();
        co_return result;
    }
    if (outcome == Startup::timedOut) {
        // Still starting: deleting it now would kill it and wait for it on this thread. It is
        // left to run, and goes once it has ended or failed to start after all.
        result.timedOut = true;
        result.error = QStringLiteral("程序运行超时 (%1 s)")
                           .arg(std::chrono::duration_cast<std::chrono::seconds>(timeout).count());
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        // QProcess doesn't emit finished() for a program that failed to start, so that case needs
        // its own clean-up or the object would stay for good.
        QObject::connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart) {
                process->deleteLater();
            }
        });
        co_return result;
    }
    result.started = true;
    // This wait gets the full `timeout` again, on top of the time spent starting: with 5 s, a
    // program that takes 3 s to start may still run for 5 s more.
    const bool finished = co_await wrapped.waitForFinished(timeout);
    if (!finished) {
        result.timedOut = true;
        result.error = QStringLiteral("程序运行超时 (%1 s)")
                           .arg(std::chrono::duration_cast<std::chrono::seconds>(timeout).count());
        // The process has started, so a failed launch is no longer possible and finished() alone
        // is enough to trigger the clean-up.
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        co_return result;
    }
    result.finished = true;
    // QProcess's exit code is valid only after a normal exit, so a crash is reported as -1 with
    // `finished` still true.
    result.exitCode = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    result.output = QString::fromLocal8Bit(process->readAll());
    process->deleteLater();
    co_return result;
}

// All or nothing: one faulty entry throws, and loadSecurityProcesses() then uses the built-in
// table instead of a partial list. An empty list is valid and simply matches nothing.
std::vector<SecurityProcess> parseProcesses(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError) {
        throw std::runtime_error(error.errorString().toStdString());
    }
    // A root that isn't an object becomes an empty object here, so it ends in the same "not a
    // list" error as a missing key. Entries that aren't objects likewise fail the string check in
    // the loop.
    const QJsonValue list = document.object().value(QStringLiteral("security_processes"));
    if (!list.isArray()) {
        throw std::runtime_error("\"security_processes\" is not a list");
    }
    std::vector<SecurityProcess> processes;
    for (const QJsonValue &item : list.toArray()) {
        const QJsonObject object = item.toObject();
        SecurityProcess entry;
        const QJsonValue process = object.value(QStringLiteral("process"));
        const QJsonValue name = object.value(QStringLiteral("name"));
        const QJsonValue category = object.value(QStringLiteral("category"));
        if (!process.isString() || !name.isString() || !category.isString()) {
            throw std::runtime_error("an entry lacks \"process\", \"name\" or \"category\"");
        }
        entry.process = process.toString();
        entry.name = name.toString();
        entry.category = category.toString();
        processes.push_back(std::move(entry));
    }
    return processes;
}
} // namespace

SecurityHelper::SecurityHelper(LogSink &logger, QString assetFile, QString appDirectory, Probes probes)
    : m_logger(logger)
    , m_assetFile(std::move(assetFile))
    , m_appDirectory(std::move(appDirectory))
    , m_probes(std::move(probes))
{
}

// Runs the program for real with "--help", so it suits only programs that answer this and end by
// themselves. One that keeps running past m_accessTimeout counts as not accessible and is left
// running.
QCoro::Task<bool> SecurityHelper::checkProgramAccessible(QString path)
{
    try {
        m_logger.info(QStringLiteral("开始检测程序是否可访问: %1").arg(path));
        if (!QFileInfo::exists(path)) {
            m_logger.error(QStringLiteral("程序文件不存在: %1").arg(path));
            co_return false;
        }
        m_logger.info(QStringLiteral("程序文件存在，检测可执行性..."));
        QStringList arguments { QStringLiteral("--help") };
        const RunResult result = co_await run(path, arguments, m_accessTimeout);
        // Checked before `started`, because a run that timed out while starting has started ==
        // false as well and would otherwise be logged as a failed launch.
        if (result.timedOut) {
            m_logger.warning(QStringLiteral("程序运行超时，可能被安全软件拦截"));
            m_logger.error(QStringLiteral("程序运行超时，可能被安全软件拦截: %1").arg(result.error));
            co_return false;
        }
        if (!result.started) {
            m_logger.error(QStringLiteral("进程启动异常，可能被安全软件拦截: %1").arg(result.error));
            co_return false;
        }
        // Whatever it answered, it ran: nothing blocked it.
        m_logger.info(QStringLiteral("程序运行完成，退出码: %1").arg(result.exitCode));
        co_return true;
    } catch (const std::exception &error) {
        m_logger.error(QStringLiteral("检测程序可访问性时出错: %1").arg(QString::fromUtf8(error.what())));
        co_return false;
    }
}

// The two probes are handled separately, so an exception from the first doesn't keep the process
// list from being searched. The result starts with Windows Defender, if found, and then follows
// the order of the table, not that of the running processes.
QCoro::Task<QStringList> SecurityHelper::detectSecuritySoftware()
{
    QStringList detected;
    if (m_probes.defender) {
        try {
            const std::optional<bool> defender = co_await m_probes.defender();
            if (defender && *defender) {
                detected << QStringLiteral("Windows Defender");
            }
        } catch (const std::exception &error) {
            m_logger.warning(QStringLiteral("检测Windows Defender时出错: %1").arg(QString::fromUtf8(error.what())));
        }
    }
    const std::vector<SecurityProcess> known = loadSecurityProcesses();
    try {
        // Stays empty when there is no probe or the probe returned nothing. Both end in the "not
        // available" warning, so the log shows that an empty result doesn't mean that nothing was
        // found.
        std::optional<QString> list;
        if (m_probes.processList) {
            list = co_await m_probes.processList();
        }
        if (list) {
            // A substring match on the whole list: a name inside a longer one counts too.
            const QString lowered = list->toLower();
            for (const SecurityProcess &entry : known) {
                // Both sides are lowercased, so case doesn't matter. The result holds categories,
                // each once: if two running processes share a category, the first match in table
                // order adds and logs it and the second is skipped.
                if (lowered.contains(entry.process.toLower()) && !detected.contains(entry.category)) {
                    detected << entry.category;
                    m_logger.info(QStringLiteral("检测到安全软件进程: %1 (%2)").arg(entry.process, entry.name));
                }
            }
        } else {
            m_logger.warning(QStringLiteral("检测安全软件进程时出错: %1").arg(QStringLiteral("进程列表不可用")));
        }
    } catch (const std::exception &error) {
        m_logger.warning(QStringLiteral("检测安全软件进程时出错: %1").arg(QString::fromUtf8(error.what())));
    }
    m_logger.info(QStringLiteral("检测到的安全软件: %1").arg(detected.join(QStringLiteral(", "))));
    co_return detected;
}

// Builds the paths from the application directory without checking that they exist. Native
// separators make them fit for display: on Windows, "C:/App" gives "C:\App", "C:\App\data" and so
// on.
QStringList SecurityHelper::getTrustDirectorySuggestions() const
{
    const QDir app(m_appDirectory);
    return { QDir::toNativeSeparators(app.absolutePath()),
        QDir::toNativeSeparators(app.absoluteFilePath(QStringLiteral("data"))),
        QDir::toNativeSeparators(app.absoluteFilePath(QStringLiteral("data/bundle"))),
        QDir::toNativeSeparators(app.absoluteFilePath(QStringLiteral("data/bundle/assets"))) };
}

// The returned reference stays valid because a std::map doesn't move its entries and nothing is
// erased here. The map has no lock, so calls have to come from one thread.
const std::vector<SecurityProcess> &SecurityHelper::loadSecurityProcesses()
{
    // Kept for the rest of the process, whichever helper read it first: a new dashboard after
    // a sign-in reads nothing again. Keyed by the file, which is one in the program.
    static std::map<QString, std::vector<SecurityProcess>> loaded;
    if (const auto found = loaded.find(m_assetFile); found != loaded.end()) {
        return found->second;
    }
    std::vector<SecurityProcess> processes;
    try {
        QFile file(m_assetFile);
        if (!file.open(QIODevice::ReadOnly)) {
            throw std::runtime_error(file.errorString().toStdString());
        }
        processes = parseProcesses(file.readAll());
        m_logger.info(QStringLiteral("已加载%1个安全软件进程配置").arg(processes.size()));
    } catch (const std::exception &error) {
        m_logger.error(QStringLiteral("加载安全软件配置文件失败: %1").arg(QString::fromUtf8(error.what())));
        processes = builtInProcesses();
    }
    // The fallback table is stored as well: after a failed load the file isn't read again until
    // the program restarts.
    return loaded.emplace(m_assetFile, std::move(processes)).first->second;
}

// Fields are in the order process, name, category. The process is what gets searched for, the name
// appears only in the log, and the category is what the caller sees; entries with equal categories
// are reported as one.
std::vector<SecurityProcess> SecurityHelper::builtInProcesses()
{
    return {
        { QStringLiteral("360Safe.exe"), QStringLiteral("360安全卫士"), QStringLiteral("360安全软件") },
        { QStringLiteral("360sd.exe"), QStringLiteral("360杀毒"), QStringLiteral("360安全软件") },
        { QStringLiteral("360Tray.exe"), QStringLiteral("360托盘程序"), QStringLiteral("360安全软件") },
        { QStringLiteral("QQPCMgr.exe"), QStringLiteral("腾讯电脑管家"), QStringLiteral("腾讯电脑管家") },
    };
}

// The probes are coroutines that capture nothing. Captures live in the lambda object and not in
// the coroutine frame, so with one a suspended probe would break if its Probes were destroyed
// first.
SecurityHelper::Probes SecurityHelper::platformProbes()
{
    Probes probes;
#ifdef Q_OS_WIN
    probes.defender = []() -> QCoro::Task<std::optional<bool>> {
        QStringList arguments { QStringLiteral("-Command"),
            QStringLiteral("Get-MpPreference -ErrorAction SilentlyContinue") };
        const RunResult result = co_await run(QStringLiteral("powershell"), arguments, kDefenderTimeout);
        // An unfinished run throws, so that detectSecuritySoftware() logs the reason instead of
        // treating it as "not present".
        if (!result.finished) {
            throw std::runtime_error(result.error.toStdString());
        }
        // Only the exit code counts, the output isn't looked at. A crashed PowerShell gives -1 and
        // therefore false.
        co_return result.exitCode == 0;
    };
    probes.processList = []() -> QCoro::Task<std::optional<QString>> {
        QStringList arguments { QStringLiteral("/FO"), QStringLiteral("CSV") };
        const RunResult result = co_await run(QStringLiteral("tasklist"), arguments, kProcessListTimeout);
        if (!result.finished) {
            throw std::runtime_error(result.error.toStdString());
        }
        if (result.exitCode != 0) {
            co_return std::nullopt;
        }
        // The CSV is passed on unparsed, since the caller only searches the text for names.
        co_return result.output;
    };
#else
    // No Defender here; the running processes' image names come from /proc.
    probes.processList = []() -> QCoro::Task<std::optional<QString>> {
        // Doesn't suspend: the whole walk through /proc runs in one go on the calling thread.
        // `defender` stays unset on this platform, and detectSecuritySoftware() then skips that
        // check.
        ProcProcessControl control;
        QStringList names;
        const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &entry : entries) {
            bool isPid = false;
            const qint64 pid = entry.toLongLong(&isPid);
            // Process directories in /proc are named by their PID; others such as "sys" don't
            // convert to a number and are skipped.
            if (!isPid) {
                continue;
            }
            // A process may end between the listing and this read; one without a name is left out.
            if (const auto name = control.readImageName(pid)) {
                names << *name;
            }
        }
        co_return names.join(QLatin1Char('\n'));
    };
#endif
    return probes;
}
