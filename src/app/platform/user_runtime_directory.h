#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Where the program keeps what must belong to the signed-in user alone while it runs: the PID
// file of its core and the socket a later launch hands over on. A path every user shares (a
// fixed name under /tmp, the root of a drive) lets another user plant a link, a FIFO or a
// directory of theirs there; so the directory is one only this user can write to, and each
// installation gets its own below it, so that two copies of the program never read each
// other's PID file.
//
// On Linux: $XDG_RUNTIME_DIR, else /tmp/kelmar-<uid>, created 0700. A directory that exists
// with another owner, a mode that lets anyone else in, or that is not a directory at all, is
// refused and the next place is tried; the last is a fresh directory made for this run.
// On Windows: the user's local application data.
class UserRuntimeDirectory
{
public:
    // What the platform provides; tests give their own.
    struct Environment {
        QString xdgRuntimeDir; // empty: not set
        QString temporaryRoot = QStringLiteral("/tmp");
        unsigned int uid = 0;
        // Windows: the user's local application data.
        QString localAppData;

        static Environment current();
    };

    struct Resolution {
        QString directory; // the installation's private directory; empty when none could be had
        QStringList refusals; // one log line per place that was refused, and why
    };

    // The private directory of the installation named by `installationKey` (its data
    // directory), created when missing.
    static Resolution resolve(const QString &installationKey, const Environment &environment = Environment::current());

    // Makes `path` when it is missing (mode 0700), then checks that it is a directory, not a
    // link, owned by `uid` and closed to group and others. The reason when it is not.
    static std::optional<QString> ensurePrivate(const QString &path, unsigned int uid, bool create);

    // The name of the installation's own directory below the user's.
    static QString installationDirectoryName(const QString &installationKey);
};
