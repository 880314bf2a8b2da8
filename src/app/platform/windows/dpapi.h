#pragma once

// Per-user data protection of Windows (DPAPI). Qt-free so that the Windows cross-build and
// its tests under Wine compile it as it is.
#include <optional>
#include <string>

namespace dpapi
{
// Encrypts `plain` for the current user; the result is base64 text. Empty on failure.
std::optional<std::string> protect(const std::string &plain);
// Reverses protect(); empty when the text is not a protected blob of this user.
std::optional<std::string> unprotect(const std::string &base64Blob);
} // namespace dpapi
