#pragma once

// What the dashboard controller's parts share: colours, log words, reading the core's status
// records and turning a failure into its text.

#include "app/models/json.h"

#include <QCoreApplication>
#include <QString>

// moc cannot read the C++20 library headers this pulls in, and needs nothing of it.
#ifndef Q_MOC_RUN
#include <QCoroTask>
#endif

#include <exception>
#include <functional>
#include <optional>

namespace dashboard
{
inline const QString kErrorBackground = QStringLiteral("#F44336");
inline const QString kWarningBackground = QStringLiteral("#FF9800");
inline const QString kSuccessBackground = QStringLiteral("#4CAF50");
inline const QString kWhite = QStringLiteral("#FFFFFF");

inline const QString kRunningColor = QStringLiteral("#6BCF7F");
inline const QString kRestartingColor = QStringLiteral("#FFD93D");
inline const QString kStoppedColor = QStringLiteral("#FF6B6B");
inline const QString kFailedColor = QStringLiteral("#FF4757");
inline const QString kUnknownColor = QStringLiteral("#6B7280");

inline QString onOff(bool on) { return on ? QStringLiteral("启用") : QStringLiteral("禁用"); }
// A task's result as the user reads it. The tasks write their messages in the source language,
// as the log keeps them; the fixed ones are in the catalogue, one with details stays as written.
inline QString shown(const QString &taskMessage)
{
    return QCoreApplication::translate("TaskResult", taskMessage.toUtf8().constData());
}
inline QString trueFalse(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// The text a failure is reported with: an HTTP failure's own message, else what() as UTF-8.
QString errorText(const std::exception &error);

// The error `task` ended with, as text; none when it finished.
QCoro::Task<std::optional<QString>> failureOf(QCoro::Task<> task);

// Fields of the core's status records; a missing or mistyped field reads as false, 0 or {}.
bool boolAt(const Json &map, const char *key);
qint64 intAt(const Json &map, const char *key);
Json entryAt(const Json &map, const char *key);
QString jsonText(const Json &value);

// Runs its action when the scope ends, unless released first.
class ScopeExit
{
public:
    explicit ScopeExit(std::function<void()> action)
        : m_action(std::move(action))
    {
    }
    ~ScopeExit()
    {
        if (m_action) {
            m_action();
        }
    }
    ScopeExit(const ScopeExit &) = delete;
    ScopeExit &operator=(const ScopeExit &) = delete;
    void release() { m_action = nullptr; }

private:
    std::function<void()> m_action;
};
} // namespace dashboard
