#pragma once

#include "app/platform/proxy_channel.h"

// The system proxy on Windows through the plug-in's WinINet setter, read back afterwards so
// that the reply is true only when the LAN settings really changed. Qt-free.
class WinInetSystemProxy final : public SystemProxySetter
{
public:
    void enable(std::int32_t port, Done done) override;
    void disable(Done done) override;
    void pointsAt(std::int32_t port, ReadDone done) override;
    // Flags, proxy server text and setup-script address of the LAN settings, put back on
    // every connection.
    void userSettings(SettingsDone done) override;
    void restore(engine::EncodableMap previous, std::vector<std::int32_t> ownPorts, Done done) override;
};
