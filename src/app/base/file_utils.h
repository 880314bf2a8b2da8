#pragma once

#include <QFileDevice>
#include <QString>

#include <optional>

class LogSink;

// Whole-file UTF-8 text reads and writes with the logging every caller wants.
class FileUtils
{
public:
    [[nodiscard]] static std::optional<QString> readFile(const QString &path, LogSink &log);
    // Creates missing parent directories. Replaces the file atomically, so a failed write
    // leaves the previous content in place.
    static bool writeFile(const QString &path, const QString &text, LogSink &log);

    // Secrets and personal data (the core's configuration with the node passwords, the logs
    // with the e-mail address) are for the user alone: files 0600, directories 0700, as the
    // preference file is. On Windows, where Qt's permission calls change nothing, they get a
    // protected access list of this user, SYSTEM and the Administrators instead.
    static constexpr QFileDevice::Permissions kOwnerOnlyFile { QFileDevice::ReadOwner | QFileDevice::WriteOwner };
    static constexpr QFileDevice::Permissions kOwnerOnlyDirectory { QFileDevice::ReadOwner | QFileDevice::WriteOwner
        | QFileDevice::ExeOwner };
    // Creates the directory (and missing parents) and makes the directory itself owner-only,
    // also when an earlier run created it open to others.
    static bool makeOwnerOnlyDirectory(const QString &path);
    // Opens `file` (a QFile or a QSaveFile) for writing with owner-only permissions from its
    // first byte on: a new file is created so, an existing one is changed before the write.
    static bool openOwnerOnly(QFileDevice &file, QIODevice::OpenMode mode);
    // The same for a directory that exists already and holds such things (the data folder,
    // which may have been unpacked into a folder every user can open). Windows only; elsewhere
    // it changes nothing and succeeds. The reason when it fails.
    static std::optional<QString> protectExistingDirectory(const QString &path);
};
