/*
 * Supplies the account-server base URLs from a JSON file, with a compiled-in list as the fallback.
 * load() takes the file's list whole or not at all: one bad entry discards the other seven too.
 * validate() returns its finding as text, and load() turns that into an exception so that a
 * missing list and a malformed one share one log entry and one fallback.
 */
#include "api_servers.h"

#include "app/core/app_logger.h"
#include "app/models/json.h"

#include <QFile>
#include <QUrl>

QString apiservers::relativePath() { return QStringLiteral("assets/config/api_servers.json"); }

QStringList apiservers::builtInDefaults()
{
    // load() returns this list without passing it through validate(), so an edit must itself keep
    // eight entries with http at indexes 2 and 3.
    return {
        QStringLiteral("https://api1.kelmar.invalid"),
        QStringLiteral("https://api2.kelmar.invalid"),
        QStringLiteral("http://127.0.0.1:8383"),
        QStringLiteral("http://127.0.0.2:8383"),
        QStringLiteral("https://api3.kelmar.invalid"),
        QStringLiteral("https://api4.kelmar.invalid"),
        QStringLiteral("https://api5.kelmar.invalid"),
        QStringLiteral("https://api6.kelmar.invalid"),
    };
}

std::optional<QString> apiservers::validate(const QStringList &servers)
{
    if (servers.size() != kCount) {
        return QStringLiteral("需要 %1 个服务器地址，实际 %2 个").arg(kCount).arg(servers.size());
    }
    for (int index = 0; index < servers.size(); ++index) {
        const QUrl url(servers[index], QUrl::StrictMode);
        const bool plain = index == kFirstPlainHttp || index == kSecondPlainHttp;
        const QString scheme = plain ? QStringLiteral("http") : QStringLiteral("https");
        if (!url.isValid() || url.scheme() != scheme || url.host().isEmpty() || !(url.path().isEmpty())
            || url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty()) {
            // Counts from 0. Scheme and URL go in through one arg() call, so a "%2" inside the URL
            // is not taken for a placeholder.
            return QStringLiteral("第 %1 个地址应为不带路径的 %2 地址: %3").arg(index).arg(scheme, servers[index]);
        }
    }
    return std::nullopt;
}

QStringList apiservers::load(const QString &file, AppLogger &logger)
{
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly)) {
        logger.errorLog(QStringLiteral("读取 API 服务器列表失败，使用内置列表: %1").arg(file), LogType::http,
            source.errorString(), std::nullopt);
        return builtInDefaults();
    }
    try {
        const Json document = json::parse(source.readAll());
        const auto servers = json::optTextList(document, "servers");
        if (!servers) {
            throw JsonShapeError("\"servers\" is missing");
        }
        if (const auto problem = validate(*servers)) {
            throw JsonShapeError(problem->toStdString());
        }
        return *servers;
    } catch (const JsonShapeError &error) {
        logger.errorLog(QStringLiteral("API 服务器列表无效，使用内置列表: %1").arg(file), LogType::http,
            QString::fromUtf8(error.what()), std::nullopt);
    }
    return builtInDefaults();
}
