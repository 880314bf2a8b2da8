#include "url_launcher.h"

#include <QDesktopServices>
#include <QStringList>

UrlLauncher &UrlLauncher::getInstance()
{
    static DesktopUrlLauncher instance;
    return instance;
}

bool DesktopUrlLauncher::canLaunch(const QUrl &url) const
{
    // Only what a default handler is sure to exist for; anything else is reported to the user
    // instead of being handed to an unknown program.
    static const QStringList schemes { QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto") };
    const QString scheme = url.scheme().toLower();
    return url.isValid() && schemes.contains(scheme) && (scheme == QStringLiteral("mailto") || !url.host().isEmpty());
}

bool DesktopUrlLauncher::launch(const QUrl &url) { return QDesktopServices::openUrl(url); }
