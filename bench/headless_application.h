#pragma once

// The application object of the benches that run the whole program in their own process:
// drawn by the software renderer, offscreen unless a display was chosen, in the Material
// style, as the UI tests are.

#include <QApplication>
#include <QQuickStyle>

class HeadlessApplication : public QApplication
{
public:
    HeadlessApplication(int &argc, char **argv)
        : QApplication(beforeConstruction(argc), argv)
    {
        QQuickStyle::setStyle(QStringLiteral("Material"));
    }

private:
    // The platform and the renderer are read when the application is constructed.
    static int &beforeConstruction(int &argc)
    {
        qputenv("QT_QUICK_BACKEND", "software");
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        return argc;
    }
};
