#pragma once

#include <QString>

#include <memory>
#include <optional>

// Whether the program starts by itself when the user signs in to the system, as the system
// keeps it: the user can remove the entry elsewhere, so the state is read back every time, never
// remembered. The entry starts the program with kMinimizedArgument, in the tray.
class AutostartEntry
{
public:
    static constexpr const char *kMinimizedArgument = "--minimized";

    virtual ~AutostartEntry() = default;

    // True when the system's entry starts this program.
    [[nodiscard]] virtual bool isEnabled() const = 0;
    // Writes or removes the entry; the reason when that failed.
    [[nodiscard]] virtual std::optional<QString> setEnabled(bool enabled) = 0;

    // The entry for the running program, in the current user's place for it.
    static AutostartEntry &forThisProgram();
};
