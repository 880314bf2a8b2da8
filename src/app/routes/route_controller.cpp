#include "route_controller.h"

#include "app/base/async.h"
#include "app/widgets/notification_service.h"

// Leaves the notification service null, so a controller built this way must not call notify: that
// asserts in debug builds and otherwise shows nothing.
RouteController::RouteController(QObject *parent)
    : QObject(parent)
{
}

RouteController::RouteController(NotificationService &notifications, QObject *parent)
    : QObject(parent)
    , m_notifications(&notifications)
{
}

void RouteController::firstFrame()
{
    if (m_firstFrameSeen) {
        return;
    }
    // Set before the signal and the hook, so that a nested call to firstFrame from either one
    // returns at the check above.
    m_firstFrameSeen = true;
    Q_EMIT firstFrameSeenChanged();
    onFirstFrame();
}

void RouteController::notify(const QString &title, const QString &message, const QString &background,
    const QString &textColor, std::chrono::milliseconds duration, bool progress)
{
    Q_ASSERT_X(m_notifications, "RouteController::notify", "built without a notification service");
    if (!m_notifications) {
        return;
    }
    NotificationService::Notification notification;
    notification.title = title;
    notification.message = message;
    notification.backgroundColor = background;
    notification.textColor = textColor;
    notification.duration = duration;
    notification.showProgressIndicator = progress;
    m_notifications->show(std::move(notification));
}

void RouteController::detach(QCoro::Task<> task, const QString &what) { async::startDetached(std::move(task), what); }
