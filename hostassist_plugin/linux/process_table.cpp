/*
 * Finds processes by walking the numeric directories of /proc and comparing each one's executable
 * name with the wanted one. The exe link decides wherever it can be read, and the comm file is
 * consulted only when it cannot. Nothing is cached, so a returned pid may already have ended by
 * the time the caller uses it.
 */
#include "process_table.h"

#include <cctype>
#include <climits>
#include <dirent.h>
#include <fstream>
#include <unistd.h>

namespace hostassist
{
namespace
{
constexpr std::size_t kCommandNameLimit = 15;

std::string linkTarget(const std::string &path)
{
    char buffer[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), buffer, sizeof(buffer) - 1);
    // readlink writes no terminating null, so the text is built from the returned length. An
    // unreadable link (-1) comes back as the empty string, which callers take as "unknown".
    if (length <= 0) {
        return {};
    }
    return std::string(buffer, static_cast<std::size_t>(length));
}

std::string baseName(std::string path)
{
    // A replaced or removed executable keeps its old path with this mark.
    const std::string deleted = " (deleted)";
    // "/opt/app/tool (deleted)" is cut to "/opt/app/tool" here and ends up as "tool", so a program
    // still matches after an update replaced its file.
    if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0) {
        path.resize(path.size() - deleted.size());
    }
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool allDigits(const char *text)
{
    if (!*text) {
        return false;
    }
    for (; *text; ++text) {
        if (!std::isdigit(static_cast<unsigned char>(*text))) {
            return false;
        }
    }
    return true;
}

bool matches(pid_t pid, const std::string &name)
{
    const std::string base = "/proc/" + std::to_string(pid);
    const std::string target = linkTarget(base + "/exe");
    if (!target.empty()) {
        return baseName(target) == name;
    }
    if (name.size() > kCommandNameLimit) {
        return false;
    }
    std::ifstream comm(base + "/comm");
    std::string command;
    std::getline(comm, command);
    // A process that ended during the scan leaves `command` empty and does not match.
    return !command.empty() && command == name;
}
} // namespace

std::vector<pid_t> processesNamed(const std::string &name)
{
    std::vector<pid_t> found;
    if (name.empty()) {
        return found;
    }
    DIR *proc = opendir("/proc");
    if (!proc) {
        return found;
    }
    while (const dirent *entry = readdir(proc)) {
        // Skips entries such as "self" and "meminfo", and keeps stol from throwing on text that is
        // no number.
        if (!allDigits(entry->d_name)) {
            continue;
        }
        const pid_t pid = static_cast<pid_t>(std::stol(entry->d_name));
        if (matches(pid, name)) {
            found.push_back(pid);
        }
    }
    closedir(proc);
    return found;
}

std::string executableName(pid_t pid)
{
    const std::string target = linkTarget("/proc/" + std::to_string(pid) + "/exe");
    return target.empty() ? std::string() : baseName(target);
}
} // namespace hostassist
