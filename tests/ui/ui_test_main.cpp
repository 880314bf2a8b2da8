#include <QApplication>
#include <QQuickStyle>

#include <gtest/gtest.h>

// Screen tests need a GUI application (windows, fonts, the Material style); they run on the
// offscreen platform unless a display is given.
int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
