#pragma once

#include <QObject>

#include <functional>

// Hears the operating system's window events that concern the whole program: the taskbar
// being re-created and the request to terminate.
class AppWindowExtManager : public QObject
{
    Q_OBJECT
public:
    static AppWindowExtManager &getInstance();

    void setOnShouldTerminate(std::function<void()> callback) { m_onShouldTerminate = std::move(callback); }
    void setOnTaskbarCreated(std::function<void()> callback) { m_onTaskbarCreated = std::move(callback); }

    // Stops delivering events (shutdown).
    void removeListener();

    void deliverShouldTerminate();
    void deliverTaskbarCreated();

private:
    AppWindowExtManager();

    bool m_listening = true;
    std::function<void()> m_onShouldTerminate;
    std::function<void()> m_onTaskbarCreated;
};
