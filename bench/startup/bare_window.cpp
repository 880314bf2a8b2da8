// The reference for start-up figures: a bare Qt Quick Material window, built like the client,
// announcing its first frame with the same kind of console line.
//
//   bare_window [--chinese]      --chinese: its label in Chinese, regular and bold

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>

#include <cstdio>

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQmlApplicationEngine engine;
    engine.setInitialProperties(
        { { QStringLiteral("chinese"), QCoreApplication::arguments().contains(QStringLiteral("--chinese")) } });
    engine.load(QUrl(QStringLiteral("qrc:/BareWindow/BareWindow.qml")));
    const auto roots = engine.rootObjects();
    auto *window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.first());
    if (window == nullptr) {
        return 1;
    }
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [] {
            std::fputs("first frame\n", stdout);
            std::fflush(stdout);
        },
        Qt::SingleShotConnection);
    window->show();
    return application.exec();
}
