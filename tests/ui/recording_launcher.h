#pragma once

#include "app/utils/url_launcher.h"

#include <QStringList>
#include <QUrl>

// Records the links a screen opens instead of opening them.
class RecordingLauncher final : public UrlLauncher
{
public:
    [[nodiscard]] bool canLaunch(const QUrl &url) const override { return url.isValid() && !url.scheme().isEmpty(); }
    bool launch(const QUrl &url) override
    {
        launched.append(url.toString());
        return true;
    }
    QStringList launched;
};
