#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace hostassist
{
// The processes whose executable file is named exactly `name` (case-sensitive), read from
// /proc. The name is the last part of the executable's path; where that link cannot be read
// (another user's process), the kernel's command name stands in for it, which holds at most
// 15 characters, so longer names only match through the link.
std::vector<pid_t> processesNamed(const std::string &name);

// The executable name of one process as processesNamed sees it; empty when unknown.
std::string executableName(pid_t pid);
} // namespace hostassist
