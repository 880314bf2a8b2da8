#pragma once

#include "app/base/qml_singleton.h"
#include "shown_dialog.h"
// moc cannot read the C++20 library headers these pull in, and needs nothing of them.
#ifndef Q_MOC_RUN
#include "app/base/completion.h"

#include <QCoroTask>
#endif

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <deque>
#include <functional>

class AppLogger;

// The four shared dialogs. Each operation asks the one QML dialog host of the window to show
// its dialog and completes when the dialog has closed; a button's action runs after the
// close, a dismissal (outside tap, Escape) runs none. One dialog is shown at a time; later
// requests wait their turn.
class AppDialogs : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // What the host shows: empty (id 0) while no dialog is open.
    Q_PROPERTY(ShownDialog current READ current NOTIFY currentChanged)

public:
    static AppDialogs *create(QQmlEngine *engine, QJSEngine *) { return QmlSingleton<AppDialogs>::create(engine); }

    using Action = std::function<void()>;
    enum class Choice { dismissed, confirmed, cancelled };
    Q_ENUM(Choice)

    explicit AppDialogs(AppLogger &logger, QObject *parent = nullptr);

    // `confirmText` empty: "确定". No defaults on purpose: a default argument built inside a
    // co_await expression is destroyed twice by the compiler we build with.
    QCoro::Task<Choice> showError(QString message, QString title, QString confirmText, Action onConfirm);
    // An error that only its button closes: for a failure whose action is the only way on.
    QCoro::Task<Choice> showBlockingError(QString message, QString title, QString confirmText, Action onConfirm);
    QCoro::Task<Choice> showConfirmation(
        QString cancelText, QString confirmText, QString message, Action onCancel, Action onConfirm, QString title);
    // The kernel dialogs: a confirmation whose confirm label is "手动重启".
    QCoro::Task<Choice> showConfirmDialog(
        QString cancelText, QString message, Action onCancel, Action onConfirm, QString title);
    // Forced: one button, and neither an outside tap nor Escape closes it.
    QCoro::Task<Choice> showUpdateDialog(bool forced, Action onUpdate, QString releaseNotes, QString latestVersion);

    [[nodiscard]] ShownDialog current() const;
    [[nodiscard]] bool isShowing() const { return m_current.has_value(); }
    [[nodiscard]] std::size_t waitingCount() const { return m_waiting.size(); }

    // The host: a button was pressed ("confirm" or "cancel"); the host closes the dialog next.
    Q_INVOKABLE void choose(int id, const QString &choice);
    // The host: the dialog has closed, by a button or by dismissal.
    Q_INVOKABLE void closed(int id);

Q_SIGNALS:
    void currentChanged();

private:
    struct Request {
        int id = 0;
        ShownDialog shown;
        Action onConfirm;
        Action onCancel;
        Choice choice = Choice::dismissed;
        Completion<Choice> result;
    };
    QCoro::Task<Choice> present(ShownDialog shown, Action onConfirm, Action onCancel);
    void showNext();
    void run(const Action &action, const QString &what);

    AppLogger &m_logger;
    int m_nextId = 1;
    std::optional<Request> m_current;
    std::deque<Request> m_waiting;
};
