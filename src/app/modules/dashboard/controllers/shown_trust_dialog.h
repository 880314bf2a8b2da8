#pragma once

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// What the trust dialog host draws. A default-constructed value (id 0) means it is closed.
class ShownTrustDialog
{
    Q_GADGET
    QML_VALUE_TYPE(shownTrustDialog)
    Q_PROPERTY(int id MEMBER id)
    // The security products found running.
    Q_PROPERTY(QStringList detected MEMBER detected)
    // The directories to add to their trusted list.
    Q_PROPERTY(QStringList directories MEMBER directories)

public:
    int id = 0;
    QStringList detected;
    QStringList directories;

    [[nodiscard]] bool isEmpty() const { return id == 0; }
    bool operator==(const ShownTrustDialog &) const = default;
};
