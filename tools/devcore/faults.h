#pragma once

#include <QSet>
#include <QString>

#include <optional>

// The failures a test can ask the development core to show, read once from its environment.
// The variables are listed at the top of main.cpp.
struct Faults {
    enum class Frame { none, split, coalesce, garble };

    std::optional<int> exitAfterMs;
    int exitCode = 1;
    bool ignoreTerminate = false;
    QSet<QString> silentActions;
    int replyDelayMs = 0;
    Frame frame = Frame::none;
    // Empty: the frame fault applies to every reply.
    QSet<QString> frameActions;

    static Faults fromEnvironment();

    [[nodiscard]] bool isSilent(const QString &method) const { return silentActions.contains(method); }
    [[nodiscard]] Frame frameFor(const QString &method) const
    {
        return frameActions.isEmpty() || frameActions.contains(method) ? frame : Frame::none;
    }
};
