#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace hostassist
{
struct ChildResult {
    bool started = false;
    int startError = 0; // errno when it could not be started
    bool timedOut = false;
    int exitCode = -1; // -1 unless it exited normally
    std::string output; // its standard output
};

// Runs `argv` (found through PATH when argv[0] has no slash; no shell involved) and waits
// at most `timeout` for it; a child still running then is killed. Standard error is dropped.
ChildResult runChild(const std::vector<std::string> &argv, std::chrono::milliseconds timeout);

// Starts `argv` without waiting; -1 and `error` set when it could not be started.
pid_t spawnChild(const std::vector<std::string> &argv, int &error);
} // namespace hostassist
