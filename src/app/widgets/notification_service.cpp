#include "notification_service.h"

#include "app/base/async.h"
#include "app/base/clock.h"

#include <QPointer>

NotificationService::NotificationService(Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
{
}

void NotificationService::show(const QString &title, const QString &message)
{
    Notification notification;
    notification.title = title;
    notification.message = message;
    show(std::move(notification));
}

void NotificationService::show(Notification notification)
{
    m_waiting.push_back(std::move(notification));
    // m_current is also empty during the gap, so m_showing tells whether the coroutine is running.
    if (!m_showing) {
        m_showing = true;
        async::startDetached(showQueued(), QStringLiteral("显示通知失败"));
    }
}

QCoro::Task<> NotificationService::showQueued()
{
    QPointer<NotificationService> self(this);
    while (!m_waiting.empty()) {
        const Notification next = std::move(m_waiting.front());
        m_waiting.pop_front();
        m_current = ShownNotification { m_nextId++, next.title, next.message, next.backgroundColor, next.textColor,
            next.showProgressIndicator, static_cast<qint64>(next.duration.count()) };
        Q_EMIT currentChanged();
        co_await m_clock.sleep(next.duration);
        if (!self) {
            co_return;
        }
        m_current = {};
        Q_EMIT currentChanged();
        if (!m_waiting.empty()) {
            co_await m_clock.sleep(kGap);
            if (!self) {
                co_return;
            }
        }
    }
    m_showing = false;
}
