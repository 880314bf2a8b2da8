#include "url_launcher.h"

#include "app/base/single_instance.h"
#include <QDesktopServices>
#include <QStringList>

UrlLauncher &UrlLauncher::getInstance() { return SingleInstance<UrlLauncher>::get(); }

bool UrlLauncher::isAllowed(const QUrl &url)
{
    static const QStringList schemes { QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto") };
    const QString scheme = url.scheme().toLower();
    return url.isValid() && schemes.contains(scheme) && (scheme == QStringLiteral("mailto") || !url.host().isEmpty());
}

bool DesktopUrlLauncher::open(const QUrl &url) { return QDesktopServices::openUrl(url); }
