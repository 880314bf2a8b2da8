/*
 * Starts child processes without a shell, either leaving them to the caller or collecting their
 * output under a time limit. runChild sends the child's standard output into a pipe, reads until
 * end of output or the deadline, then reaps the child, killing it first if time ran out. One
 * deadline covers both reading and waiting. spawnChild returns at once, so reaping its child is up
 * to the caller.
 */
#include "child_process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Passed to both spawns so that children inherit this process's environment.
extern char **environ;

namespace hostassist
{
namespace
{
// The pointers refer into `argv`, which must stay alive and unchanged while they are used. The
// closing null is how exec finds the end of the list.
std::vector<char *> argvPointers(const std::vector<std::string> &argv)
{
    std::vector<char *> pointers;
    pointers.reserve(argv.size() + 1);
    for (const auto &argument : argv) {
        pointers.push_back(const_cast<char *>(argument.c_str()));
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Clamped at 0 because poll takes a negative timeout as "wait forever".
int millisecondsUntil(std::chrono::steady_clock::time_point deadline)
{
    const auto left
        = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}
} // namespace

pid_t spawnChild(const std::vector<std::string> &argv, int &error)
{
    std::vector<char *> pointers = argvPointers(argv);
    pid_t pid = -1;
    // posix_spawnp returns the error number itself instead of setting errno.
    error = posix_spawnp(&pid, pointers[0], nullptr, nullptr, pointers.data(), environ);
    return error == 0 ? pid : -1;
}

ChildResult runChild(const std::vector<std::string> &argv, std::chrono::milliseconds timeout)
{
    ChildResult result;
    int pipeFds[2];
    // Close-on-exec keeps the pipe's own descriptors out of the child; the dup2 copy on standard
    // output lacks that flag and survives.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        result.startError = errno;
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    std::vector<char *> pointers = argvPointers(argv);
    pid_t pid = -1;
    const int spawnError = posix_spawnp(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end, or read would never report end of output.
    close(pipeFds[1]);
    if (spawnError != 0) {
        close(pipeFds[0]);
        result.startError = spawnError;
        return result;
    }
    result.started = true;

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char buffer[4096];
    for (;;) {
        pollfd readable { pipeFds[0], POLLIN, 0 };
        const int ready = poll(&readable, 1, millisecondsUntil(deadline));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        // Both an expired wait and a failed poll end here and lead to the kill below.
        if (ready <= 0) {
            result.timedOut = true;
            break;
        }
        const ssize_t got = read(pipeFds[0], buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break; // end of its output
        }
        result.output.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipeFds[0]);

    if (result.timedOut) {
        kill(pid, SIGKILL);
    }
    int status = 0;
    for (;;) {
        // Polled without blocking so the deadline still applies; checking before the deadline test
        // lets a child that has already ended count as finished.
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            break;
        }
        if (done < 0) {
            if (errno == EINTR) {
                continue;
            }
            return result;
        }
        // It closed its output but runs on, or it was killed and is not reaped yet.
        if (!result.timedOut && millisecondsUntil(deadline) == 0) {
            result.timedOut = true;
            kill(pid, SIGKILL);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Output read so far is kept, while exitCode stays -1.
    if (result.timedOut) {
        return result;
    }
    if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    }
    return result;
}
} // namespace hostassist
