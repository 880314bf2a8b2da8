#include "async_method_channel.h"

#include "app/base/completion.h"

AsyncMethodChannel::AsyncMethodChannel(engine::BinaryMessenger &messenger, std::string name)
    : m_channel(messenger, std::move(name))
{
}

QCoro::Task<engine::MethodReply> AsyncMethodChannel::invoke(std::string method, engine::EncodableValue arguments)
{
    Completion<engine::MethodReply> answer;
    // The callback completes its own copy of answer and may run before this call returns; the
    // co_await below then finds the reply already there.
    m_channel.invokeMethod(method, arguments,
        std::make_unique<engine::FunctionMethodResult>(
            [answer](const engine::MethodReply &reply) mutable { answer.complete(reply); }));
    co_return co_await answer;
}

QCoro::Task<engine::EncodableValue> AsyncMethodChannel::invokeMethod(
    std::string method, engine::EncodableValue arguments)
{
    const engine::MethodReply reply = co_await invoke(method, std::move(arguments));
    switch (reply.kind) {
    case engine::MethodReply::Kind::success:
        co_return reply.value;
    case engine::MethodReply::Kind::error:
        throw PlatformException(reply.errorCode, reply.errorMessage, reply.errorDetails);
    case engine::MethodReply::Kind::notImplemented:
        break;
    }
    // A notImplemented reply leaves the switch by break and ends here.
    throw MissingPluginException(method, name());
}
