#pragma once

#include "app/base/qml_singleton.h"
#include "shown_notification.h"

// moc cannot read the C++20 library headers this pulls in, and needs nothing of it.
#ifndef Q_MOC_RUN
#include <QCoroTask>
#endif

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <deque>

class Clock;

// The transient notification: a title and a message shown for a while at the top of the
// window, without blocking input. Notifications queue and never overlap; the QML host only
// draws `current`.
class NotificationService : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Empty (id 0) while nothing is shown.
    Q_PROPERTY(ShownNotification current READ current NOTIFY currentChanged)

public:
    static NotificationService *create(QQmlEngine *engine, QJSEngine *)
    {
        return QmlSingleton<NotificationService>::create(engine);
    }

    static constexpr std::chrono::milliseconds kDefaultDuration { 3000 };
    // A short pause between two notifications, so that the second reads as a new one.
    static constexpr std::chrono::milliseconds kGap { 250 };

    struct Notification {
        QString title;
        QString message;
        QString backgroundColor; // "#RRGGBB"; empty: the host's default
        QString textColor; // empty: the host's default
        std::chrono::milliseconds duration = kDefaultDuration;
        bool showProgressIndicator = false;
    };

    explicit NotificationService(Clock &clock, QObject *parent = nullptr);

    void show(Notification notification);
    // The same, for QML and for the common case.
    Q_INVOKABLE void show(const QString &title, const QString &message);

    [[nodiscard]] ShownNotification current() const { return m_current; }
    [[nodiscard]] std::size_t waitingCount() const { return m_waiting.size(); }

Q_SIGNALS:
    void currentChanged();

private:
    QCoro::Task<> showQueued();

    Clock &m_clock;
    ShownNotification m_current;
    std::deque<Notification> m_waiting;
    bool m_showing = false;
    int m_nextId = 1;
};
