#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

enum class TaskPriority { high, normal, low };
enum class TaskStatus { pending, running, completed, failed, cancelled };

// "TaskPriority.high", "TaskStatus.running": the text forms used in logs and errors.
[[nodiscard]] QString toText(TaskPriority priority);
[[nodiscard]] QString toText(TaskStatus status);

// The outcome every caller of a task receives, exactly once.
struct TaskResult {
    bool isSuccess = false;
    QString message;
    std::optional<QVariantMap> data;

    [[nodiscard]] static TaskResult success(QVariantMap data, QString message)
    {
        return TaskResult { true, std::move(message), std::move(data) };
    }
    [[nodiscard]] static TaskResult failure(QString message)
    {
        return TaskResult { false, std::move(message), std::nullopt };
    }
};
