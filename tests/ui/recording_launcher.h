#pragma once

#include "app/utils/url_launcher.h"

#include <QStringList>
#include <QUrl>

#include <vector>

// Records the links a screen opens instead of opening them. The allow-list is the real one:
// a refused link never gets here.
class RecordingLauncher final : public UrlLauncher
{
public:
    QStringList launched;
    // The same links as they were handed over, encoding and all.
    std::vector<QUrl> opened;

protected:
    bool open(const QUrl &url) override
    {
        launched.append(url.toString());
        opened.push_back(url);
        return true;
    }
};
