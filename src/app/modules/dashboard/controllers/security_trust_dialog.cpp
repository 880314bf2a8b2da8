#include "security_trust_dialog.h"

#include "app/widgets/notification_service.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>

SecurityTrustDialog::SecurityTrustDialog(QStringList directories, NotificationService &notifications, QObject *parent)
    : QObject(parent)
    , m_directories(std::move(directories))
    , m_notifications(notifications)
{
}

QCoro::Task<bool> SecurityTrustDialog::show(QStringList detected)
{
    // A dialog still open answers "skip" before the new one replaces it.
    if (m_answer) {
        m_answer->complete(false);
    }
    Completion<bool> answer;
    m_answer = answer;
    m_current = ShownTrustDialog { m_nextId++, std::move(detected), m_directories };
    Q_EMIT currentChanged();
    co_return co_await answer;
}

void SecurityTrustDialog::choose(int id, bool retry)
{
    if (m_current.id != id || !m_answer) {
        return;
    }
    Completion<bool> answer = *m_answer;
    m_answer.reset();
    m_current = {};
    Q_EMIT currentChanged();
    answer.complete(retry);
}

void SecurityTrustDialog::copyPath(const QString &path)
{
    if (QClipboard *clipboard = QGuiApplication::clipboard()) {
        clipboard->setText(path);
    }
    NotificationService::Notification notification;
    notification.title = QCoreApplication::translate("SecurityTrustDialog", "已复制");
    notification.message = QCoreApplication::translate("SecurityTrustDialog", "目录路径已复制到剪贴板");
    notification.duration = std::chrono::seconds(2);
    m_notifications.show(std::move(notification));
}
