#include <QCoreApplication>

#include <gtest/gtest.h>

// Every test binary gets an application object, so event loops, timers and sockets work.
int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
