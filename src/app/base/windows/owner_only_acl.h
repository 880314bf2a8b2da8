#pragma once

// Owner-only on Windows. Unpacked from the zip into a shared folder (C:\Tools, a share), the
// data folder would keep that folder's access list, which lets every user of the machine read
// the node passwords, the logs and the core, and replace the core. Instead it, and each secret
// file, gets a protected access list of its own: full control for this user, SYSTEM and the
// Administrators, nothing for anyone else, and nothing inherited from above. Qt-free, so that
// it is tested under Wine.

#include <string>
#include <vector>

namespace owneronly
{
// The access list protect() sets, as the bytes of an ACL: one entry each for this user,
// SYSTEM and the Administrators, full control, passed on to everything below for a directory.
// Empty (and `error` set) when it cannot be built.
[[nodiscard]] std::vector<unsigned char> accessList(bool directory, std::string *error);

// Sets that list on `path`. For a directory its entries are inherited by everything below it,
// existing and new. Empty on success, else the reason.
[[nodiscard]] std::string protect(const std::wstring &path, bool directory);

// Whether `path` already has a protected access list (one that inherits nothing).
[[nodiscard]] bool isProtected(const std::wstring &path);
} // namespace owneronly
