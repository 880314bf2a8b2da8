#pragma once

#include <QCoroTask>

#include <optional>

// The client's end of the "hostassist" channel, behind an interface so that tests can
// stand in for the plug-in.
class HostAssistPlatform
{
public:
    virtual ~HostAssistPlatform() = default;

    // Completes when the plug-in started the elevated instance; its error reply is thrown as
    // PlatformException, any other failure as whatever it is.
    virtual QCoro::Task<> runAsAdministrator() = 0;
    // The plug-in's answer; empty when it answered without a boolean.
    virtual QCoro::Task<std::optional<bool>> isRunningAsAdmin() = 0;
};
