#include <QApplication>
#include <QFile>
#include <QQuickStyle>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Screen tests need a GUI application (windows, fonts, the Material style); they run on the
// offscreen platform unless a display is given.
int main(int argc, char **argv)
{
    // The program keeps its PID file and hand-over socket in the session's runtime directory;
    // each test program gets one of its own, not the machine's.
    const QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    QApplication application(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
