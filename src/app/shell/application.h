#pragma once

#include "app/core/app_initializer.h"
#include "app/core/launch_arguments.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class AppWindowListener;
class EngineHost;
class ShellUi;
struct ScreenServices;

struct ApplicationOptions {
    // How the process ends after the shutdown sequence; empty: leave the event loop.
    AppInitializer::ExitFunction exit;
    // The UI engine's plug-in host; none in tests that run without the native plug-in.
    EngineHost *engineHost = nullptr;
    // The services the screens operate on; must outlive the application.
    const ScreenServices *screens = nullptr;
    // Shows the message of a start that cannot go on and calls `closed` once the user has
    // dismissed it; empty: a critical message box. Tests record the text instead.
    std::function<void(const QString &title, const QString &text, std::function<void()> closed)> showFatalMessage;
    // What the start's command line says of the restart that made it.
    LaunchArguments launch;
};

// The program, composed in one place for main and for the tests that run it in-process: the
// start-up orchestrator over the given services, the screens (ShellUi), and the three exit
// paths (tray, Alt+F4, the system's terminate request).
class Application : public QObject
{
    Q_OBJECT
public:
    explicit Application(const AppServices &services, ApplicationOptions options = {});
    ~Application() override;

    // Start-up: initialise the services, show the window at "/welcome" and install the exit
    // hooks. The window appears even when initialisation failed.
    QCoro::Task<> start();

    [[nodiscard]] AppInitializer &initializer() { return m_initializer; }
    [[nodiscard]] ShellUi &ui() { return *m_ui; }

    // The exit code of a start that showed a fatal message.
    static constexpr int kFatalExitCode = 1;

private:
    // Tells the user why this start ends, then ends it with kFatalExitCode.
    // `logged` goes to the console as it is, `shown` (its translation) in the message box.
    void endWithMessage(const QString &logged, const QString &shown);
    // The graphics stack cannot draw the window: ends through the shutdown sequence and starts
    // again with the software renderer, instead of Qt's message box and abort.
    void onSceneGraphError(const QString &message);

    AppInitializer m_initializer;
    ApplicationOptions m_options;
    std::unique_ptr<ShellUi> m_ui;
    std::unique_ptr<AppWindowListener> m_windowListener;
};
