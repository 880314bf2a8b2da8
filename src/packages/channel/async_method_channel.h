#pragma once

#include "platform_exception.h"

#include "engine/method_channel.h"

#include <QCoroTask>

#include <string>

// A method channel of the client, awaited on the UI loop: a call completes when the native
// side answers, which may be during the call itself.
class AsyncMethodChannel
{
public:
    AsyncMethodChannel(engine::BinaryMessenger &messenger, std::string name);

    [[nodiscard]] const std::string &name() const { return m_channel.name(); }

    // The answer as it came, whatever its kind.
    QCoro::Task<engine::MethodReply> invoke(std::string method, engine::EncodableValue arguments = {});
    // The success value. An error answer throws PlatformException, "not implemented" throws
    // MissingPluginException.
    QCoro::Task<engine::EncodableValue> invokeMethod(std::string method, engine::EncodableValue arguments = {});

private:
    engine::MethodChannel m_channel;
};
