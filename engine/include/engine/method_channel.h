#pragma once

#include "binary_messenger.h"
#include "method_result.h"
#include "standard_codec.h"

#include <functional>
#include <memory>
#include <string>

namespace engine
{
// A named channel with the standard method codec, usable from either side: the native
// code handles the client's calls with it, and calls the client with it (and the reverse).
class MethodChannel
{
public:
    using MethodCallHandler = std::function<void(const MethodCall &call, std::unique_ptr<MethodResult> result)>;

    MethodChannel(BinaryMessenger &messenger, std::string name)
        : m_messenger(messenger)
        , m_name(std::move(name))
    {
    }

    [[nodiscard]] const std::string &name() const { return m_name; }

    // Replaces the channel's handler; an empty handler removes it. Bytes that are no method
    // call are answered with the error "MALFORMED_CALL".
    void setMethodCallHandler(MethodCallHandler handler);

    // Calls `method` on the other side. `result` (may be null) receives the decoded reply; a
    // reply that cannot be decoded arrives as the error "MALFORMED_REPLY".
    void invokeMethod(const std::string &method, const EncodableValue &arguments = {},
        std::unique_ptr<MethodResult> result = nullptr);

private:
    BinaryMessenger &m_messenger;
    std::string m_name;
};
} // namespace engine
