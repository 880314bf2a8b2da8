#pragma once

// Hears what the native side says on the "window_ext" channel. Both callbacks do nothing
// unless a listener has something to do.
class WindowExtListener
{
public:
    virtual ~WindowExtListener() = default;

    // The Windows taskbar was re-created (the shell restarted).
    virtual void onTaskbarCreated() { }
    // The operating system asks the program to end.
    virtual void onShouldTerminate() { }
};
