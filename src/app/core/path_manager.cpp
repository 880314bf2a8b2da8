/*
 * Settles on a base directory, creates a fixed tree below it and fills that tree with files copied
 * out of the installed bundle. The data paths derive from the base that locate stores, so locate
 * or initialize has to run before they are used for writing, copying or cleaning. Failures to
 * create a directory, copy geodata or empty the temp directory are thrown to the caller; failing
 * to protect the base or to copy wintun.dll is only reported on the console.
 */
#include "path_manager.h"

#include "app/base/file_utils.h"
#include "app/base/single_instance.h"

#include "app/base/console.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <stdexcept>

namespace
{
// Pairs a path below assetDirectory() with the file name it gets in mihomoPath(); the two can
// differ in case, as geoip.dat becomes GeoIP.dat.
struct DataFile {
    const char *asset;
    const char *target;
};

// The geodata the core cannot run without; a failed copy fails start-up.
constexpr DataFile kGeodataFiles[] = {
    { "assets/dep/geoip.dat", "GeoIP.dat" },
    { "assets/dep/geosite.dat", "GeoSite.dat" },
    { "assets/dep/GeoLite2-ASN.mmdb", "GeoLite2-ASN.mmdb" },
    { "assets/dep/geoip.metadb", "Geoip.metadb" },
};
// Kept apart from kGeodataFiles because initializeDataFiles catches a failure of this copy, while
// a failure in that list ends the whole step.
constexpr DataFile kWintun { "assets/dep/wintun.dll", "wintun.dll" };
} // namespace

PathManager::PathManager(QString executableDirectory, DataLocation::Environment environment)
    : m_executableDirectory(std::move(executableDirectory))
    , m_environment(std::move(environment))
{
}

PathManager &PathManager::getInstance() { return SingleInstance<PathManager>::get(); }

QString PathManager::executableDirectory() const
{
    // Looked up at each call and not in the constructor, because applicationDirPath() needs an
    // existing QCoreApplication.
    return m_executableDirectory.isEmpty() ? QCoreApplication::applicationDirPath() : m_executableDirectory;
}

QString PathManager::join(const QString &name) const
{
    // Before initialize the base is empty and the paths stay relative; callers that write
    // files guard against that themselves.
    return m_basePath.isEmpty() ? name : QDir::cleanPath(m_basePath + QLatin1Char('/') + name);
}

QString PathManager::configPath() const { return join(QStringLiteral("configs")); }
QString PathManager::logPath() const { return join(QStringLiteral("logs")); }
QString PathManager::tempPath() const { return join(QStringLiteral("temp")); }
QString PathManager::corePath() const { return join(QStringLiteral("core")); }
QString PathManager::mihomoPath() const { return join(QStringLiteral("mihomo")); }
QString PathManager::mihomoConfigPath() const { return join(QStringLiteral("mihomo/profiles")); }
QString PathManager::pidPath() const { return join(QStringLiteral("pid")); }

QString PathManager::getConfigFilePath() const { return configPath() + QStringLiteral("/app_config.json"); }

QString PathManager::assetDirectory() const { return executableDirectory() + QStringLiteral("/data/bundle"); }

QString PathManager::getClashCorePath() const
{
    return assetDirectory() + QStringLiteral("/assets/help/libclash-helper.exe");
}

DataLocation::Choice PathManager::locate()
{
    const DataLocation::Choice location = DataLocation::choose(executableDirectory(), m_environment);
    m_basePath = location.path;
    // The socks path is the base directory itself; this replaces the initial value from the
    // declaration.
    m_socksPath = m_basePath;
    return location;
}

void PathManager::initialize()
{
    const DataLocation::Choice location = locate();
    // Paths are kept with "/" inside the program and shown the way the platform writes them.
    if (location.place == DataLocation::Place::besideProgram) {
        consoleLine(
            QStringLiteral("Windows: 使用应用程序目录作为基础路径: %1").arg(QDir::toNativeSeparators(m_basePath)));
    } else {
        consoleLine(QStringLiteral("程序目录 %1 不可写，使用用户数据目录作为基础路径: %2")
                        .arg(QDir::toNativeSeparators(executableDirectory()), QDir::toNativeSeparators(m_basePath)));
    }
    // Comes before the protection step, which works on a directory that exists. A directory that
    // cannot be created throws from here and ends initialize.
    createDirectories();
    // The data folder holds the node passwords, the logs and the core: unpacked into a folder
    // every user may open, it would be theirs too. A drive without access lists (FAT) keeps
    // it as it is; the program runs on.
    if (const auto problem = FileUtils::protectExistingDirectory(m_basePath)) {
        consoleLine(QStringLiteral("无法将数据目录设为仅当前用户可访问: %1: %2")
                        .arg(QDir::toNativeSeparators(m_basePath), *problem));
    }
}

void PathManager::createDirectory(const QString &path) const
{
    // A plain file with this name does not pass the test; mkpath then fails on it and the error is
    // thrown.
    if (QFileInfo(path).isDir()) {
        return;
    }
    if (!QDir().mkpath(path)) {
        throw std::runtime_error(QStringLiteral("无法创建目录: %1").arg(QDir::toNativeSeparators(path)).toStdString());
    }
}

void PathManager::createDirectories()
{
    createDirectory(configPath());
    createDirectory(logPath());
    createDirectory(tempPath());
    createDirectory(corePath());
    createDirectory(mihomoPath());
    createDirectory(mihomoConfigPath());
    // After locate this is the base, which mkpath has already made as the parent of the
    // directories above.
    createDirectory(m_socksPath);
    consoleLine(QStringLiteral("创建 socks 目录: %1").arg(QDir::toNativeSeparators(m_socksPath)));
    createDirectory(pidPath());
    consoleLine(QStringLiteral("创建 pid 目录: %1").arg(QDir::toNativeSeparators(pidPath())));
}

void PathManager::copyAssetToFile(const QString &asset, const QString &target) const
{
    // Existence alone decides, the contents are not compared: a newer asset in the bundle does not
    // replace a file copied earlier.
    if (QFileInfo::exists(target)) {
        consoleLine(QStringLiteral("文件已存在: %1").arg(QDir::toNativeSeparators(target)));
        return;
    }
    try {
        QFile source(assetDirectory() + QLatin1Char('/') + asset);
        if (!source.open(QIODevice::ReadOnly)) {
            throw std::runtime_error(source.errorString().toStdString());
        }
        const QByteArray bytes = source.readAll();
        // Written whole through a temporary file, so a failed copy never leaves a truncated
        // file that the next start would take for a good one.
        QSaveFile out(target);
        // The order matters: commit() is reached only after all bytes were accepted, and only
        // commit() gives the temporary file its target name. If any of the three steps fails, the
        // target stays absent and the next start tries the copy again.
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
            throw std::runtime_error(out.errorString().toStdString());
        }
        consoleLine(QStringLiteral("复制文件成功: %1 -> %2").arg(asset, QDir::toNativeSeparators(target)));
    } catch (const std::exception &error) {
        consoleLine(QStringLiteral("复制文件失败: %1 -> %2, 错误: %3")
                        .arg(asset, QDir::toNativeSeparators(target), QString::fromUtf8(error.what())));
        // Passed on after reporting, so that the caller decides how serious it is: the geodata
        // loop lets it through, the wintun step catches it.
        throw;
    }
}

void PathManager::initializeDataFiles()
{
    // Repeated here so that the copies do not depend on createDirectories having run.
    createDirectory(mihomoPath());
    // The first failure leaves the function, so later files and wintun.dll are not tried. Files
    // already copied stay and are skipped next time.
    for (const auto &file : kGeodataFiles) {
        copyAssetToFile(
            QString::fromLatin1(file.asset), mihomoPath() + QLatin1Char('/') + QString::fromLatin1(file.target));
    }
    const QString wintunTarget = mihomoPath() + QLatin1Char('/') + QString::fromLatin1(kWintun.target);
    try {
        copyAssetToFile(QString::fromLatin1(kWintun.asset), wintunTarget);
        // Also printed when the target was already there, since copyAssetToFile returns normally
        // in that case.
        consoleLine(QStringLiteral("复制wintun.dll驱动到: %1").arg(QDir::toNativeSeparators(wintunTarget)));
    } catch (const std::exception &error) {
        consoleLine(QStringLiteral("复制wintun.dll驱动失败: %1").arg(QString::fromUtf8(error.what())));
    }
    consoleLine(QStringLiteral("初始化数据文件完成"));
}

void PathManager::cleanTempFiles()
{
    // With an empty base this would be the relative "temp", resolved against the current
    // directory, so locate has to come first.
    const QDir temp(tempPath());
    if (!temp.exists()) {
        return;
    }
    // Hidden and system entries must be asked for by name, or they would stay behind unnoticed.
    const auto entries = temp.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        // isDir() follows links, so a link to a directory is singled out and removed as a link;
        // removeRecursively would empty the directory it points to, which may lie outside temp.
        const bool removed = entry.isDir() && !entry.isSymLink() ? QDir(entry.absoluteFilePath()).removeRecursively()
                                                                 : QFile::remove(entry.absoluteFilePath());
        if (!removed) {
            // Stops at the first entry that cannot be removed; the ones after it stay.
            throw std::runtime_error(QStringLiteral("无法删除: %1").arg(entry.absoluteFilePath()).toStdString());
        }
    }
}
