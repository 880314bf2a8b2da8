#pragma once

#include <QObject>

class QSocketNotifier;

// Turns the terminate request (SIGTERM, SIGINT) into a clean exit with code 0 through the
// event loop, or ignores it when a test asks for a core that does not listen.
class SignalGuard : public QObject
{
    Q_OBJECT
public:
    explicit SignalGuard(bool ignoreTerminate, QObject *parent = nullptr);

Q_SIGNALS:
    void terminateRequested();

private:
    QSocketNotifier *m_notifier = nullptr;
};
