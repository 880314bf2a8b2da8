#pragma once

#include "engine/method_channel.h"

#include <QObject>

#include <memory>

// The native half of the "window_ext" channel: tells the client that the taskbar was
// re-created or that the operating system asks the program to end. Here the request to end
// arrives as SIGTERM, SIGINT or SIGHUP; on Windows as the end of the session, and the
// taskbar's re-creation as its registered message.
class WindowExtNative : public QObject
{
    Q_OBJECT
public:
    // `messenger` is the native side's messenger.
    explicit WindowExtNative(engine::BinaryMessenger &messenger, QObject *parent = nullptr);
    ~WindowExtNative() override;

    void notifyTaskbarCreated();
    void notifyShouldTerminate();

private:
    class Source;

    engine::MethodChannel m_channel;
    std::unique_ptr<Source> m_source;
};
