#pragma once

#include "app/base/log_entry.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <QStringList>

#include <ostream>

// Log files as the logger writes them, for the viewer's tests and benchmark.
namespace logfiles
{
inline QDateTime at(int second) { return QDateTime(QDate(2025, 3, 5), QTime(10, 0)).addMSecs(second * 1000LL + 7); }

// One record as the logger writes it, without its line feed.
inline QString record(LogLevel level, const QString &message, int second = 0,
    const std::optional<QString> &stack = std::nullopt, LogType type = LogType::app)
{
    return LogEntry { at(second), level, type, message, std::nullopt, stack }.toString();
}

inline QByteArray linesOf(const QStringList &records)
{
    QByteArray bytes;
    for (const QString &each : records) {
        bytes += each.toUtf8() + '\n';
    }
    return bytes;
}

inline bool append(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Append) && file.write(bytes) == bytes.size();
}

inline bool replace(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}
} // namespace logfiles

inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }
