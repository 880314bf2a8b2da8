#include "file_utils.h"

#include "log_sink.h"

#if defined(Q_OS_WIN)
#include "windows/owner_only_acl.h"
#endif

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

std::optional<QString> FileUtils::readFile(const QString &path, LogSink &log)
{
    QFile file(path);
    if (!file.exists()) {
        log.warning(QStringLiteral("要读取的文件不存在: %1").arg(path));
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        log.error(QStringLiteral("读取文件失败: %1").arg(file.errorString()));
        return std::nullopt;
    }
    return QString::fromUtf8(file.readAll());
}

bool FileUtils::writeFile(const QString &path, const QString &text, LogSink &log)
{
    const QString directory = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(directory)) {
        log.error(QStringLiteral("写入文件失败: 无法创建目录 %1").arg(directory));
        return false;
    }
    QSaveFile file(path);
    const QByteArray bytes = text.toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        log.error(QStringLiteral("写入文件失败: %1").arg(file.errorString()));
        return false;
    }
    log.info(QStringLiteral("文件写入成功: %1").arg(path));
    return true;
}

namespace
{
// Windows: the protected access list of owneronly::protect. Elsewhere the permission bits
// already did it.
bool protectOnWindows(const QString &path, bool directory)
{
#if defined(Q_OS_WIN)
    return owneronly::protect(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()).toStdWString(), directory)
        .empty();
#else
    Q_UNUSED(path);
    Q_UNUSED(directory);
    return true;
#endif
}
} // namespace

bool FileUtils::makeOwnerOnlyDirectory(const QString &path)
{
    QDir directory(path);
    if (!directory.exists()) {
        // Born owner-only; only the missing parents above it get the usual permissions.
        const QString parent = QFileInfo(directory.absolutePath()).absolutePath();
        if (!QDir().mkpath(parent) || !QDir().mkdir(directory.absolutePath(), kOwnerOnlyDirectory)) {
            return directory.exists() && QFile::setPermissions(path, kOwnerOnlyDirectory)
                && protectOnWindows(path, true);
        }
        return protectOnWindows(path, true);
    }
    return QFile::setPermissions(path, kOwnerOnlyDirectory) && protectOnWindows(path, true);
}

std::optional<QString> FileUtils::protectExistingDirectory(const QString &path)
{
#if defined(Q_OS_WIN)
    const std::wstring native = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()).toStdWString();
    // Once is enough: a list of our own stays, and setting it again walks the whole tree.
    if (owneronly::isProtected(native)) {
        return std::nullopt;
    }
    const std::string error = owneronly::protect(native, true);
    if (!error.empty()) {
        return QString::fromStdString(error);
    }
#else
    Q_UNUSED(path);
#endif
    return std::nullopt;
}

bool FileUtils::openOwnerOnly(QFileDevice &file, QIODevice::OpenMode mode)
{
    if (auto *plain = qobject_cast<QFile *>(&file)) {
        // QFile creates a missing file with these permissions at once; an existing one keeps
        // its own until told otherwise.
        if (!plain->open(mode, kOwnerOnlyFile)) {
            return false;
        }
        return file.setPermissions(kOwnerOnlyFile) && protectOnWindows(plain->fileName(), false);
    }
    if (!file.open(mode)) {
        return false;
    }
    // For a QSaveFile this is its temporary file, which the commit renames into place. Its name
    // is Qt's own, so on Windows it takes its list from the folder it is made in: the data
    // folder's owner-only list, passed on to all that is made below it.
    return file.setPermissions(kOwnerOnlyFile);
}
