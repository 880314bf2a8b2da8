#pragma once

#include "standard_codec.h"

#include <exception>
#include <string>

namespace engine
{
// The error code a channel answers with when its handler threw instead of answering.
inline constexpr const char *kHandlerFailed = "HANDLER_FAILED";

// What the exception being handled says, for an error reply or a report. Only meaningful inside a
// catch block. Never throws: the callers sit at the plug-in's C boundary, where nothing may escape.
inline std::string currentExceptionText() noexcept
{
    try {
        try {
            throw;
        } catch (const std::exception &error) {
            return error.what();
        } catch (...) {
            return "unknown exception";
        }
    } catch (...) {
        return {}; // not even the text could be had
    }
}

// The error envelope that answers a call whose handler threw; empty when even that cannot be built.
inline ByteBuffer handlerFailedReply(const std::string &what) noexcept
{
    try {
        return StandardCodec::encodeReply(MethodReply::error(kHandlerFailed, "The handler failed: " + what));
    } catch (...) {
        return {};
    }
}
} // namespace engine
