#pragma once

// The native side of the "proxy" channel, Qt-free so that the Windows cross-build compiles
// and tests it as it is. The platform's setter does the work; this decodes the calls and
// answers true only when the setter reports the setting as applied. "ProxyPointsAt" has three
// answers: true, false, and no value when the setting could not be read.
#include "engine/method_channel.h"

#include <cstdint>
#include <functional>

class SystemProxySetter
{
public:
    using Done = std::function<void(bool applied)>;
    // What a read of the setting found. A read that failed or did not finish is unknown, never
    // "elsewhere": a caller that took it for "elsewhere" would forget a proxy that may still
    // point at a dead port.
    enum class Reading { pointsAt, elsewhere, unknown };
    using ReadDone = std::function<void(Reading reading)>;

    virtual ~SystemProxySetter() = default;

    // Each calls `done` exactly once, now or later, with whether the change took effect.
    virtual void enable(std::int32_t port, Done done) = 0;
    virtual void disable(Done done) = 0;
    // Reads only: `done` is told whether the system proxy is switched on and points at
    // 127.0.0.1:{port}, as enable(port) leaves it, or not, or that the setting could not be read.
    virtual void pointsAt(std::int32_t port, ReadDone done) = 0;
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
