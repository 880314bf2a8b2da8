#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Every test binary gets an application object, so event loops, timers and sockets work.
int main(int argc, char **argv)
{
    // The program keeps its PID file and hand-over socket in the session's runtime directory;
    // each test program gets one of its own, not the machine's.
    const QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
