#pragma once

#include <QString>

#include <optional>

// The core's PID file: the PID in decimal, without a line break. It is read only when it is a
// regular file, opened without following a link and without waiting on a FIFO; it is written
// whole into a new file beside it and renamed into place, so whatever was at the path before
// (a link, a FIFO, an old file) is replaced, never written through. Errors are thrown as
// std::runtime_error with the path and the reason.
class PidFile
{
public:
    explicit PidFile(QString path);

    [[nodiscard]] const QString &path() const { return m_path; }
    // Whether anything (also a link or a FIFO) is at the path.
    [[nodiscard]] bool exists() const;
    // The PID; none when there is no file or its content is not a decimal integer. Throws
    // when something other than a regular file is there, or it cannot be read.
    [[nodiscard]] std::optional<qint64> read() const;
    void write(qint64 pid) const;
    // Removes what is at the path (a link itself, never its target); nothing there is fine.
    void remove() const;

private:
    QString m_path;
};
