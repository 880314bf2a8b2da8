// The Windows test program. Besides the tests it has two roles for the elevated-restart
// test: "--elevation-probe" asks the real plug-in to restart this program elevated and
// writes down the reply; "--runas-admin" is the restarted instance, which leaves a mark.
#include "windows_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>

namespace
{
int runElevationProbe()
{
    engine::Host host;
    std::string error;
    if (!wintest::loadPlugin(host, &error)) {
        std::ofstream("probe-reply.txt") << "load failed: " << error;
        return 3;
    }
    engine::MethodChannel(host.clientMessenger(), "hostassist")
        .invokeMethod("runAsAdministrator", {},
            std::make_unique<engine::FunctionMethodResult>([](const engine::MethodReply &reply) {
                // Written at once: after a success reply the plug-in ends this process.
                std::ofstream out("probe-reply.txt");
                if (reply.kind == engine::MethodReply::Kind::success) {
                    out << "success";
                } else {
                    out << "error " << reply.errorCode << " " << reply.errorMessage.value_or("");
                }
            }));
    return 4; // only reached when the plug-in did not end the process
}

int markElevatedInstance()
{
    std::ofstream("elevated-instance.txt") << "started with --runas-admin";
    return 0;
}
} // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--elevation-probe") == 0) {
        return runElevationProbe();
    }
    if (argc == 2 && std::strcmp(argv[1], "--runas-admin") == 0) {
        return markElevatedInstance();
    }
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    const auto *unit = ::testing::UnitTest::GetInstance();
    std::printf("%d passed, %d failed\n", unit->successful_test_count(), unit->failed_test_count());
    return result;
}
