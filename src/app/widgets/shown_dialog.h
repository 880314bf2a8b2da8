#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// What the dialog host draws for one of the shared dialogs. A default-constructed value (id 0)
// means no dialog is open.
class ShownDialog
{
    Q_GADGET
    QML_VALUE_TYPE(shownDialog)
    Q_PROPERTY(int id MEMBER id)
    // "error", "confirmation" or "update".
    Q_PROPERTY(QString kind MEMBER kind)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString message MEMBER message)
    Q_PROPERTY(QString confirmText MEMBER confirmText)
    // The cancel button is drawn only when the dialog has one, whatever its label.
    Q_PROPERTY(bool cancellable MEMBER cancellable)
    Q_PROPERTY(QString cancelText MEMBER cancelText)
    Q_PROPERTY(bool forced MEMBER forced)
    Q_PROPERTY(QString latestVersion MEMBER latestVersion)
    Q_PROPERTY(QString releaseNotes MEMBER releaseNotes)
    // An outside tap or Escape may close it.
    Q_PROPERTY(bool dismissible MEMBER dismissible)

public:
    int id = 0;
    QString kind;
    QString title;
    QString message;
    QString confirmText;
    bool cancellable = false;
    QString cancelText;
    bool forced = false;
    QString latestVersion;
    QString releaseNotes;
    bool dismissible = false;

    [[nodiscard]] bool isEmpty() const { return id == 0; }
    bool operator==(const ShownDialog &) const = default;
};
