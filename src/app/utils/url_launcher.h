#pragma once

#include <QUrl>

// Opens links with the desktop's default handler (the browser for web links). Screens go
// through this interface so that tests record the links instead of opening them.
class UrlLauncher
{
public:
    virtual ~UrlLauncher() = default;
    // Whether the desktop has a handler for the link: a valid URL with a scheme it opens.
    [[nodiscard]] virtual bool canLaunch(const QUrl &url) const = 0;
    // False when the handler could not be started.
    virtual bool launch(const QUrl &url) = 0;

    static UrlLauncher &getInstance();
};

class DesktopUrlLauncher final : public UrlLauncher
{
public:
    [[nodiscard]] bool canLaunch(const QUrl &url) const override;
    bool launch(const QUrl &url) override;
};
