/*
 * Feeds operating system events into the window_ext channel as method calls without arguments.
 * Source has one form per platform: a native event filter on Windows, a signal watcher elsewhere.
 * Both call back into the owner, which makes the channel call.
 */
#include "window_ext_native.h"

#if defined(Q_OS_WIN)
#include "windows/window_messages.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

#include <windows.h>

// Sees every message of the program's windows before Qt handles it.
class WindowExtNative::Source final : public QAbstractNativeEventFilter
{
public:
    explicit Source(WindowExtNative &owner)
        : m_owner(owner)
        , m_taskbarCreated(windowext::taskbarCreatedMessage())
    {
        // The application object must already exist when this is built.
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~Source() override
    {
        // The application may be destroyed first, and then there is nothing to unregister from.
        if (QCoreApplication *application = QCoreApplication::instance()) {
            application->removeNativeEventFilter(this);
        }
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "windows_generic_MSG") {
            return false;
        }
        const MSG *msg = static_cast<const MSG *>(message);
        const auto method
            = windowext::methodForMessage(msg->message, static_cast<std::uintptr_t>(msg->wParam), m_taskbarCreated);
        // A message that maps to no method is ignored; any method other than "taskbarCreated"
        // counts as a request to end.
        if (method && *method == "taskbarCreated") {
            m_owner.notifyTaskbarCreated();
        } else if (method) {
            m_owner.notifyShouldTerminate();
        }
        return false; // Qt still sees the message
    }

private:
    WindowExtNative &m_owner;
    unsigned int m_taskbarCreated;
};
#else
#include "linux/unix_signal_watcher.h"

class WindowExtNative::Source
{
public:
    explicit Source(WindowExtNative &owner)
    {
        // With the owner as context object, Qt drops the connection when the owner is destroyed.
        QObject::connect(&m_watcher, &UnixSignalWatcher::terminateRequested, &owner,
            [&owner](int) { owner.notifyShouldTerminate(); });
    }

private:
    UnixSignalWatcher m_watcher;
};
#endif

WindowExtNative::WindowExtNative(engine::BinaryMessenger &messenger, QObject *parent)
    : QObject(parent)
    , m_channel(messenger, "window_ext")
    , m_source(std::make_unique<Source>(*this))
{
}

// Defined here because unique_ptr needs the complete Source to delete it. Source is declared after
// the channel and so is destroyed before it.
WindowExtNative::~WindowExtNative() = default;

void WindowExtNative::notifyTaskbarCreated() { m_channel.invokeMethod("taskbarCreated"); }

void WindowExtNative::notifyShouldTerminate() { m_channel.invokeMethod("shouldTerminate"); }
