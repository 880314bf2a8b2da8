#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// moc cannot read the C++20 library headers this pulls in, and needs nothing of it.
#ifndef Q_MOC_RUN
#include <QCoroTask>
#endif

#include <chrono>

class NotificationService;

// Emit-on-change assignment for a property's field: `changed` is emitted only when the value
// differs. Free so that the objects a controller owns (its dialogs) use it as well.
template <typename Owner, typename Value, typename Field>
void assignProperty(Owner *owner, Field &field, const Value &value, void (Owner::*changed)())
{
    if (field == value) {
        return;
    }
    field = value;
    Q_EMIT(owner->*changed)();
}

// Base of the screen controllers the ControllerRegistry hands out. A controller lives as long
// as the route that was on top when it was first looked up. The registry calls onInit once,
// right after building it, and onClose once when that route leaves the stack, before the
// controller is deleted (timers stop there). The view reports its frames through firstFrame;
// onFirstFrame runs for the first of them only.
class RouteController : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    // Whether the view has reported its first frame; the view stops reporting then.
    Q_PROPERTY(bool firstFrameSeen READ firstFrameSeen NOTIFY firstFrameSeenChanged)

public:
    explicit RouteController(QObject *parent = nullptr);
    // `notifications` shows what notify() tells; it outlives the controller.
    explicit RouteController(NotificationService &notifications, QObject *parent = nullptr);

    virtual void onInit() { }
    virtual void onClose() { }

    // The view has drawn a frame: the first call runs onFirstFrame, later ones do nothing.
    Q_INVOKABLE void firstFrame();
    [[nodiscard]] bool firstFrameSeen() const { return m_firstFrameSeen; }

    // A transient notification; empty colours are the host's defaults.
    void notify(const QString &title, const QString &message, const QString &background = {},
        const QString &textColor = {}, std::chrono::milliseconds duration = std::chrono::milliseconds(3000),
        bool progress = false);

Q_SIGNALS:
    void firstFrameSeenChanged();

protected:
    // Work that waits for the screen to be visible (first loads, periodic refreshes).
    virtual void onFirstFrame() { }

    template <typename Owner> void setText(QString &field, const QString &value, void (Owner::*changed)())
    {
        assignProperty(static_cast<Owner *>(this), field, value, changed);
    }
    template <typename Owner> void setFlag(bool &field, bool value, void (Owner::*changed)())
    {
        assignProperty(static_cast<Owner *>(this), field, value, changed);
    }

    // Starts `task` without waiting for it; a failure ends in the log.
    static void detach(QCoro::Task<> task, const QString &what);

private:
    NotificationService *m_notifications = nullptr;
    bool m_firstFrameSeen = false;
};
