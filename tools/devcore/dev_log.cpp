/*
 * Appends time-stamped lines to one log file shared by the whole process; until open() has
 * succeeded, line() does nothing.
 */
#include "dev_log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <memory>

namespace
{
std::unique_ptr<QFile> &file()
{
    static std::unique_ptr<QFile> instance;
    return instance;
}
} // namespace

void devlog::open(const QString &directory)
{
    QDir().mkpath(directory);
    auto log = std::make_unique<QFile>(QDir(directory).filePath(QStringLiteral("devcore.log")));
    if (log->open(QIODevice::WriteOnly | QIODevice::Append)) {
        file() = std::move(log);
    }
}

void devlog::line(const QString &text)
{
    if (!file()) {
        return;
    }
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    file()->write((stamp + QLatin1Char(' ') + text + QLatin1Char('\n')).toUtf8());
    // Flushed after each line, so that another process reading the file sees it at once.
    file()->flush();
}
