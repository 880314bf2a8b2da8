#pragma once

// moc cannot read the C++20 library headers these pull in, and needs nothing of them.
#ifndef Q_MOC_RUN
#include "app/base/completion.h"
#include <QCoroTask>
#endif
#include "shown_trust_dialog.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

class NotificationService;

// The trust dialog shown when the core cannot be run: it names the detected security products
// and the directories to trust, and asks to retry or skip. `show` asks the QML host to draw it
// and completes with the user's answer once it has closed.
class SecurityTrustDialog : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Reached through the dashboard controller")
    // Empty (id 0) while no dialog is open.
    Q_PROPERTY(ShownTrustDialog current READ current NOTIFY currentChanged)

public:
    SecurityTrustDialog(QStringList directories, NotificationService &notifications, QObject *parent = nullptr);

    // True when the user chose "重试", false for "跳过".
    QCoro::Task<bool> show(QStringList detected);

    [[nodiscard]] ShownTrustDialog current() const { return m_current; }
    [[nodiscard]] bool isShowing() const { return !m_current.isEmpty(); }

    // The host: a button was pressed.
    Q_INVOKABLE void choose(int id, bool retry);
    // The host: the copy button of a directory card.
    Q_INVOKABLE void copyPath(const QString &path);

Q_SIGNALS:
    void currentChanged();

private:
    QStringList m_directories;
    NotificationService &m_notifications;
    ShownTrustDialog m_current;
    int m_nextId = 1;
    std::optional<Completion<bool>> m_answer;
};
