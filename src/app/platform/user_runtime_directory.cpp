#include "user_runtime_directory.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#if !defined(Q_OS_WIN)
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace
{
#if !defined(Q_OS_WIN)
QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// A fresh directory only this run knows: the last resort when every named place was refused.
// A core left behind by this run cannot be found by the next one, which is the price of not
// trusting a place someone else holds.
std::optional<QString> makeFreshDirectory(const QString &root, unsigned int uid, QString *error)
{
    QByteArray pattern = QFile::encodeName(QDir(root).filePath(QStringLiteral("kelmar-%1-XXXXXX").arg(uid)));
    if (::mkdtemp(pattern.data()) == nullptr) {
        *error = systemError(errno);
        return std::nullopt;
    }
    return QFile::decodeName(pattern);
}
#endif
} // namespace

UserRuntimeDirectory::Environment UserRuntimeDirectory::Environment::current()
{
    Environment environment;
#if defined(Q_OS_WIN)
    environment.localAppData = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
#else
    environment.xdgRuntimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    environment.uid = ::geteuid();
#endif
    return environment;
}

QString UserRuntimeDirectory::installationDirectoryName(const QString &installationKey)
{
    const QString canonical = QFileInfo(installationKey).absoluteFilePath();
    const QByteArray digest = QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("kelmar-") + QString::fromLatin1(digest.left(16));
}

std::optional<QString> UserRuntimeDirectory::ensurePrivate(const QString &path, unsigned int uid, bool create)
{
#if defined(Q_OS_WIN)
    Q_UNUSED(uid);
    if (create && !QDir().mkpath(path)) {
        return QStringLiteral("无法创建目录");
    }
    if (!QFileInfo(path).isDir()) {
        return QStringLiteral("不是目录");
    }
    return std::nullopt;
#else
    const QByteArray native = QFile::encodeName(path);
    if (create && ::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        return QStringLiteral("无法创建目录: %1").arg(systemError(errno));
    }
    struct stat info {
    };
    // lstat: a link to a directory of ours is still someone's link.
    if (::lstat(native.constData(), &info) != 0) {
        return QStringLiteral("无法读取目录信息: %1").arg(systemError(errno));
    }
    if (S_ISLNK(info.st_mode)) {
        return QStringLiteral("是符号链接");
    }
    if (!S_ISDIR(info.st_mode)) {
        return QStringLiteral("不是目录");
    }
    if (info.st_uid != uid) {
        return QStringLiteral("属于其他用户 (uid %1)").arg(info.st_uid);
    }
    if ((info.st_mode & 077) != 0) {
        return QStringLiteral("权限过宽 (%1)").arg(info.st_mode & 07777, 4, 8, QLatin1Char('0'));
    }
    return std::nullopt;
#endif
}

UserRuntimeDirectory::Resolution UserRuntimeDirectory::resolve(
    const QString &installationKey, const Environment &environment)
{
    Resolution resolution;
    const QString own = installationDirectoryName(installationKey);
#if defined(Q_OS_WIN)
    // The local application data is the user's by its access list; nothing is shared there.
    const QString directory = QDir(environment.localAppData).filePath(QStringLiteral("kelmar/") + own);
    if (environment.localAppData.isEmpty()) {
        resolution.refusals.append(QStringLiteral("找不到用户的本地应用数据目录"));
    } else if (const auto reason = ensurePrivate(directory, environment.uid, true)) {
        resolution.refusals.append(
            QStringLiteral("拒绝使用目录 %1: %2").arg(QDir::toNativeSeparators(directory), *reason));
    } else {
        resolution.directory = directory;
    }
    return resolution;
#else
    // Tried in order; each is refused unless it is this user's alone.
    QStringList bases;
    if (!environment.xdgRuntimeDir.isEmpty() && QDir::isAbsolutePath(environment.xdgRuntimeDir)) {
        bases.append(environment.xdgRuntimeDir);
    }
    bases.append(QDir(environment.temporaryRoot).filePath(QStringLiteral("kelmar-%1").arg(environment.uid)));
    for (qsizetype i = 0; i < bases.size(); ++i) {
        const QString &base = bases[i];
        // $XDG_RUNTIME_DIR is made by the session; only our own fallback is ours to create.
        const bool ownFallback = i == bases.size() - 1;
        if (const auto reason = ensurePrivate(base, environment.uid, ownFallback)) {
            resolution.refusals.append(QStringLiteral("拒绝使用目录 %1: %2").arg(base, *reason));
            continue;
        }
        const QString directory = QDir(base).filePath(own);
        if (const auto reason = ensurePrivate(directory, environment.uid, true)) {
            resolution.refusals.append(QStringLiteral("拒绝使用目录 %1: %2").arg(directory, *reason));
            continue;
        }
        resolution.directory = directory;
        return resolution;
    }
    QString error;
    if (const auto fresh = makeFreshDirectory(environment.temporaryRoot, environment.uid, &error)) {
        resolution.directory = *fresh;
    } else {
        resolution.refusals.append(QStringLiteral("无法在 %1 创建私有目录: %2").arg(environment.temporaryRoot, error));
    }
    return resolution;
#endif
}
