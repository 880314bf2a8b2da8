/*
 * Sends both requests over the method channel and lets the exceptions thrown there reach the
 * caller.
 */
#include "method_channel_host_assist.h"

MethodChannelHostAssist::MethodChannelHostAssist(engine::BinaryMessenger &messenger)
    : m_channel(messenger, kChannelName)
{
}

QCoro::Task<> MethodChannelHostAssist::runAsAdministrator() { co_await m_channel.invokeMethod("runAsAdministrator"); }

QCoro::Task<std::optional<bool>> MethodChannelHostAssist::isRunningAsAdmin()
{
    const engine::EncodableValue answer = co_await m_channel.invokeMethod("isRunningAsAdmin");
    // getIf yields null for a reply of another type, which becomes an empty answer, not false.
    if (const bool *flag = answer.getIf<bool>()) {
        co_return *flag;
    }
    co_return std::nullopt;
}
