#pragma once

#include <QCoroTask>
#include <QStringList>

#include <optional>

// The client's end of the "proxy" channel, behind an interface so that tests can stand in
// for the native side.
class ProxyPlatform
{
public:
    virtual ~ProxyPlatform() = default;

    // "StartProxy": the native reply, empty when it answered without a boolean. A channel
    // error is thrown.
    virtual QCoro::Task<std::optional<bool>> startProxy(int port, QStringList bypassDomain) = 0;
    // "StopProxy", answered the same way.
    virtual QCoro::Task<std::optional<bool>> stopProxy() = 0;
    // "ProxyPointsAt": whether the system proxy is on and points at 127.0.0.1:{port}. Empty
    // when the native side could not read the setting: unknown, neither yes nor no.
    virtual QCoro::Task<std::optional<bool>> proxyPointsAt(int port)
    {
        (void)port;
        co_return std::nullopt;
    }
};
