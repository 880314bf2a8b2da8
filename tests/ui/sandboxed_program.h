#pragma once

#include "account_harness.h"
#include "program_session.h"
#include "run_coro.h"

#include <gtest/gtest.h>

#include <optional>

// The opening of a screen's end-to-end test: a fresh account sandbox, and the whole program
// against it on ports of its own, started and showing its window.
struct SandboxedProgram {
    explicit SandboxedProgram(bool realSystemProxy = false)
        : program(allSandbox(sandbox), realSystemProxy)
    {
        program.useOwnPorts();
    }

    // Fails the test when the sandbox did not start or the program shows no window.
    void start()
    {
        ASSERT_TRUE(sandbox.startError().isEmpty()) << sandbox.startError().toStdString();
        runTask(program.application->start());
        session.emplace(program);
        ASSERT_NE(session->window, nullptr);
    }

    AccountSandbox sandbox;
    Program program;
    std::optional<ProgramSession> session;
};
