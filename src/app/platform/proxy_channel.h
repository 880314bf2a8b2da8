#pragma once

// The native side of the "proxy" channel, Qt-free so that the Windows cross-build compiles
// and tests it as it is. The platform's setter does the work; this decodes the calls and
// answers true only when the setter reports the setting as applied. "ProxyPointsAt" has three
// answers: true, false, and no value when the setting could not be read.
//
// "UserProxySettings" answers with a map that describes the current setting as the setter
// needs it to put it back (texts and integers only; only the setter reads it), or no value
// when it cannot be read. "StopProxy" with {"previous": that map, "ports": [...]} puts it back
// instead of switching the proxy off, so that automatic detection, a setup script or the
// user's own proxy server survive the client; without it the proxy is switched off.
#include "engine/method_channel.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class SystemProxySetter
{
public:
    using Done = std::function<void(bool applied)>;
    // What a read of the setting found. A read that failed or did not finish is unknown, never
    // "elsewhere": a caller that took it for "elsewhere" would forget a proxy that may still
    // point at a dead port.
    enum class Reading { pointsAt, elsewhere, unknown };
    using ReadDone = std::function<void(Reading reading)>;
    using SettingsDone = std::function<void(std::optional<engine::EncodableMap> settings)>;

    virtual ~SystemProxySetter() = default;

    // Each calls `done` exactly once, now or later, with whether the change took effect.
    virtual void enable(std::int32_t port, Done done) = 0;
    virtual void disable(Done done) = 0;
    // Reads only: `done` is told whether the system proxy is switched on and points at
    // 127.0.0.1:{port}, as enable(port) leaves it, or not, or that the setting could not be read.
    virtual void pointsAt(std::int32_t port, ReadDone done) = 0;
    // Reads only: the current setting as restore() takes it, or none when it cannot be read.
    virtual void userSettings(SettingsDone done) = 0;
    // Writes back what userSettings() read; applied when a fresh read shows it. A description
    // that is not whole, or one that points at 127.0.0.1 at one of `ownPorts` (our own proxy,
    // read while it was on), is not put back, and neither is one that does not stay written:
    // then the proxy is switched off as by disable(), so that it never points at a dead port.
    virtual void restore(engine::EncodableMap previous, std::vector<std::int32_t> ownPorts, Done done) = 0;
};

class ProxyChannel
{
public:
    static constexpr const char *kChannelName = "proxy";

    // `messenger` is the native side's messenger.
    ProxyChannel(engine::BinaryMessenger &messenger, SystemProxySetter &setter);
    ~ProxyChannel();
    ProxyChannel(const ProxyChannel &) = delete;
    ProxyChannel &operator=(const ProxyChannel &) = delete;

private:
    void handleMethodCall(const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> result);

    engine::MethodChannel m_channel;
    SystemProxySetter &m_setter;
};
