#pragma once

#include <QString>

#include <optional>

class AppLogger;

// Whole-file UTF-8 text reads and writes with the logging every caller wants.
class FileUtils
{
public:
    [[nodiscard]] static std::optional<QString> readFile(const QString &path, AppLogger &logger);
    // Creates missing parent directories. Replaces the file atomically, so a failed write
    // leaves the previous content in place.
    static bool writeFile(const QString &path, const QString &text, AppLogger &logger);
};
