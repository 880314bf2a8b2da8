#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// What the notification host draws. A default-constructed value (id 0) means nothing is shown.
class ShownNotification
{
    Q_GADGET
    QML_VALUE_TYPE(shownNotification)
    Q_PROPERTY(int id MEMBER id)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString message MEMBER message)
    // "#RRGGBB"; empty: the host's default.
    Q_PROPERTY(QString backgroundColor MEMBER backgroundColor)
    // Empty: the host's default.
    Q_PROPERTY(QString textColor MEMBER textColor)
    Q_PROPERTY(bool showProgressIndicator MEMBER showProgressIndicator)
    Q_PROPERTY(qint64 durationMs MEMBER durationMs)

public:
    int id = 0;
    QString title;
    QString message;
    QString backgroundColor;
    QString textColor;
    bool showProgressIndicator = false;
    qint64 durationMs = 0;

    [[nodiscard]] bool isEmpty() const { return id == 0; }
    bool operator==(const ShownNotification &) const = default;
};
