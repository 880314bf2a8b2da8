#pragma once

#include "app/base/log_sink.h"
#include "host_assist_platform.h"

#include <QCoroTask>
#include <QString>

#include <optional>

// The thin client of the native "hostassist" plug-in: elevated restart and the question
// whether this process runs elevated.
class HostAssist
{
public:
    explicit HostAssist(HostAssistPlatform &platform, LogSink &logger);

    static HostAssist &getInstance();

    // Empty when the elevated instance was started, which means that this process is about
    // to end. The plug-in's error code when it refused ("UAC_CANCELLED", "EXECUTION_FAILED",
    // "GET_MODULE_FAILED"); any other failure is thrown.
    QCoro::Task<std::optional<QString>> runAsAdministrator();
    // The plug-in's answer; empty when it gave none. Failures are thrown.
    QCoro::Task<std::optional<bool>> isRunningAsAdmin();

    // What the core manager offers as its own runAsAdministrator and isRunningAsAdmin: the
    // two calls above turned into a logged yes or no that never throws.
    QCoro::Task<bool> runAsAdministratorLogged();
    QCoro::Task<bool> isRunningAsAdminLogged();

private:
    HostAssistPlatform &m_platform;
    LogSink &m_logger;
};
