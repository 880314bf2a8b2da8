#pragma once

#include "app/models/json.h"

#include <QCoroTask>
#include <QStringList>

#include <optional>
#include <vector>

// The user's own system-proxy setting from before the client switched it on, to be put back
// when it switches it off: what "UserProxySettings" described (only the native side reads
// it), and the ports the client pointed the proxy at since, so that a setting that was our
// own proxy all along is not put back.
struct PreviousProxy {
    Json settings;
    std::vector<int> ownPorts;
};

// The client's end of the "proxy" channel, behind an interface so that tests can stand in
// for the native side.
class ProxyPlatform
{
public:
    virtual ~ProxyPlatform() = default;

    // "StartProxy": the native reply, empty when it answered without a boolean. A channel
    // error is thrown.
    virtual QCoro::Task<std::optional<bool>> startProxy(int port, QStringList bypassDomain) = 0;
    // "StopProxy", answered the same way. With `previous` the native side puts that setting
    // back instead of switching the proxy off.
    virtual QCoro::Task<std::optional<bool>> stopProxy(std::optional<PreviousProxy> previous) = 0;
    // "ProxyPointsAt": whether the system proxy is on and points at 127.0.0.1:{port}. Empty
    // when the native side could not read the setting: unknown, neither yes nor no.
    virtual QCoro::Task<std::optional<bool>> proxyPointsAt(int port)
    {
        (void)port;
        co_return std::nullopt;
    }
    // "UserProxySettings": the current setting as an object of texts and integers, to be
    // handed back to stopProxy. Empty when the native side could not read it or does not
    // know the method; a channel error is thrown.
    virtual QCoro::Task<std::optional<Json>> userProxySettings() { co_return std::nullopt; }
};
