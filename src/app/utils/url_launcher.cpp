/*
 * Checks links against a scheme allow-list and hands the accepted ones to the desktop through one
 * shared launcher.
 */
#include "url_launcher.h"

#include <QDesktopServices>
#include <QStringList>

UrlLauncher &UrlLauncher::getInstance()
{
    static DesktopUrlLauncher instance;
    return instance;
}

bool UrlLauncher::isAllowed(const QUrl &url)
{
    static const QStringList schemes { QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto") };
    const QString scheme = url.scheme().toLower();
    return url.isValid() && schemes.contains(scheme) && (scheme == QStringLiteral("mailto") || !url.host().isEmpty());
}

bool DesktopUrlLauncher::open(const QUrl &url) { return QDesktopServices::openUrl(url); }
