#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class SharedPreferencesUtil;
class UrlLauncher;

// Opens the account's web pages in the browser. A page that needs the user signed in gets the
// stored e-mail and password appended as parameters, HTTPS pages only; no log line ever holds
// them.
class AccountLinks
{
public:
    using Log = std::function<void(const QString &line)>;
    using Notify = std::function<void(const QString &title, const QString &message)>;

    AccountLinks(SharedPreferencesUtil &preferences, UrlLauncher &urls, Log log, Notify notify);

    // Logs `logLine` and opens `address`; a missing or empty address shows the missing-page
    // notification instead.
    void open(const QString &logLine, const std::optional<QString> &address, bool withAuth, const QString &missingTitle,
        const QString &missingMessage);

private:
    [[nodiscard]] QByteArray authQuery();
    [[nodiscard]] static QUrl withCredentials(const QUrl &page, const QByteArray &authQuery);
    void openUrl(const QString &address, const QByteArray &authQuery);

    SharedPreferencesUtil &m_preferences;
    UrlLauncher &m_urls;
    Log m_log;
    Notify m_notify;
};
