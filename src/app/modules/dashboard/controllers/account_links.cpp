#include "account_links.h"

#include "app/utils/shared_preferences_util.h"
#include "app/utils/url_launcher.h"
#include "dashboard_support.h"
#include <QCoreApplication>

AccountLinks::AccountLinks(SharedPreferencesUtil &preferences, UrlLauncher &urls, Log log, Notify notify)
    : m_preferences(preferences)
    , m_urls(urls)
    , m_log(std::move(log))
    , m_notify(std::move(notify))
{
}

void AccountLinks::open(const QString &logLine, const std::optional<QString> &address, bool withAuth,
    const QString &missingTitle, const QString &missingMessage)
{
    m_log(logLine);
    if (!address || address->isEmpty()) {
        m_notify(missingTitle, missingMessage);
        return;
    }
    // The password goes to encrypted web pages only: a mail link or a refused scheme never
    // carries it, and neither does a plain-HTTP page. The address can come from a reply of a
    // plain-HTTP account server (the fallback after a TLS failure), so whoever sits on the path
    // could name a page of theirs and read the password from the request.
    const QString scheme = QUrl(*address).scheme().toLower();
    if (!withAuth || scheme != QStringLiteral("https")) {
        if (withAuth && scheme == QStringLiteral("http") && !authQuery().isEmpty()) {
            m_log(QStringLiteral("链接不是 HTTPS，打开时不附带登录信息: %1").arg(*address));
        }
        openUrl(*address, {});
        return;
    }
    const QByteArray query = authQuery();
    if (!query.isEmpty()) {
        m_log(QStringLiteral("正在打开链接(带认证参数)"));
    }
    openUrl(*address, query);
}

QByteArray AccountLinks::authQuery()
{
    m_preferences.init();
    const std::optional<QString> email = m_preferences.getString(QStringLiteral("user_email"));
    const std::optional<QString> password = m_preferences.getString(QStringLiteral("user_password"));
    if (!email || email->isEmpty() || !password || password->isEmpty()) {
        return {};
    }
    // Each value is percent-encoded: an "&" or "#" in a password must neither end the value
    // nor start a fragment.
    return "email=" + QUrl::toPercentEncoding(*email) + "&password=" + QUrl::toPercentEncoding(*password);
}

QUrl AccountLinks::withCredentials(const QUrl &page, const QByteArray &authQuery)
{
    // Appended to the end of the address as it is written, so the page's own route survives:
    // panels that route by fragment ("#/plan") read the parameters after the route, others
    // from the query.
    const bool hasParameters
        = page.hasFragment() ? page.fragment(QUrl::FullyEncoded).contains(QLatin1Char('?')) : page.hasQuery();
    return QUrl::fromEncoded(page.toEncoded() + (hasParameters ? "&" : "?") + authQuery, QUrl::StrictMode);
}

void AccountLinks::openUrl(const QString &address, const QByteArray &authQuery)
{
    // The logged address is the page itself: the credentials never reach a log line.
    try {
        m_log(QStringLiteral("正在打开链接: %1").arg(address));
        QUrl url(address);
        if (!authQuery.isEmpty() && url.isValid()) {
            url = withCredentials(url, authQuery);
        }
        if (m_urls.launch(url)) {
            return;
        }
        m_log(QStringLiteral("无法打开链接: %1").arg(address));
        m_notify(QCoreApplication::translate("AccountLinks", "打开失败"),
            QCoreApplication::translate("AccountLinks", "无法打开链接"));
    } catch (const std::exception &error) {
        m_log(QStringLiteral("打开链接时出错: %1").arg(dashboard::errorText(error)));
        m_notify(QCoreApplication::translate("AccountLinks", "错误"),
            QCoreApplication::translate("AccountLinks", "打开链接时出错"));
    }
}
