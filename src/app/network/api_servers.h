#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class AppLogger;

// The eight account-server base URLs. Their hosts are deployment data (the file
// assets/config/api_servers.json beside the program); their count, order and which ones
// are plain HTTP are not, because the switching rules depend on them.
namespace apiservers
{
inline constexpr int kCount = 8;
// Indexes of the plain-HTTP entries; every other entry is HTTPS.
inline constexpr int kFirstPlainHttp = 2;
inline constexpr int kSecondPlainHttp = 3;

// The file inside the asset directory.
[[nodiscard]] QString relativePath();
// What a build without the file uses: reserved names and loopback only.
[[nodiscard]] QStringList builtInDefaults();
// Why `servers` cannot serve as the list, or nothing when it can.
[[nodiscard]] std::optional<QString> validate(const QStringList &servers);
// Reads {"servers": [eight URLs]}; falls back to the built-in list (and says why in the
// log) when the file is missing or not of that shape.
[[nodiscard]] QStringList load(const QString &file, AppLogger &logger);
} // namespace apiservers
