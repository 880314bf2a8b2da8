#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The dialog that gives the data directory's path to open by hand.
class ShownPathDialog
{
    Q_GADGET
    QML_VALUE_TYPE(shownPathDialog)
    Q_PROPERTY(bool open MEMBER open)
    Q_PROPERTY(QString path MEMBER path)

public:
    bool open = false;
    QString path;

    [[nodiscard]] bool isEmpty() const { return !open; }
    bool operator==(const ShownPathDialog &) const = default;
};
