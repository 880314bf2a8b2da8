#pragma once

#include <QUrl>

// Opens links with the desktop's default handler (the browser for web links). Every link a
// screen opens passes this one allow-list: links come from the account servers, and some of
// those answer over plain HTTP, so anyone on the way can choose them. Screens go through this
// interface so that tests record the links instead of opening them.
class UrlLauncher
{
public:
    virtual ~UrlLauncher() = default;

    // http and https with a host, and mailto: what a default handler is sure to exist for.
    // Anything else (file:, smb:, javascript:, a registered protocol handler) could reach into
    // this machine or start an unknown program, so it is refused.
    [[nodiscard]] static bool isAllowed(const QUrl &url);
    [[nodiscard]] bool canLaunch(const QUrl &url) const { return isAllowed(url); }
    // False when the link is refused or the handler could not be started.
    bool launch(const QUrl &url) { return isAllowed(url) && open(url); }

    static UrlLauncher &getInstance();

protected:
    // Hands an allowed link to the handler.
    virtual bool open(const QUrl &url) = 0;
};

class DesktopUrlLauncher final : public UrlLauncher
{
protected:
    bool open(const QUrl &url) override;
};
