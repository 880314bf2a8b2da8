#pragma once

#include "engine/encodable_value.h"

#include <optional>
#include <stdexcept>
#include <string>

// The native side answered a call with an error: its code, message and details.
class PlatformException : public std::runtime_error
{
public:
    PlatformException(std::string code, std::optional<std::string> message, engine::EncodableValue details = {})
        : std::runtime_error("PlatformException(" + code + ", " + message.value_or("null") + ")")
        , m_code(std::move(code))
        , m_message(std::move(message))
        , m_details(std::move(details))
    {
    }

    [[nodiscard]] const std::string &code() const { return m_code; }
    [[nodiscard]] const std::optional<std::string> &message() const { return m_message; }
    [[nodiscard]] const engine::EncodableValue &details() const { return m_details; }

private:
    std::string m_code;
    std::optional<std::string> m_message;
    engine::EncodableValue m_details;
};

// Nothing on the native side implements the method (or nobody listens on the channel).
class MissingPluginException : public std::runtime_error
{
public:
    MissingPluginException(const std::string &method, const std::string &channel)
        : std::runtime_error(
            "MissingPluginException(No implementation found for method " + method + " on channel " + channel + ")")
    {
    }
};
