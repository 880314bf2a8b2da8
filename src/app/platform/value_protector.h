#pragma once

#include <QString>

#include <memory>
#include <optional>

// Protects preference values that must not lie in the clear (passwords, tokens) with the
// operating system's per-user protection. `protect` returns what the preference file keeps
// in place of the value; `unprotect` turns it back. A value that was stored unprotected
// comes back unchanged, so older or hand-written files stay readable.
class ValueProtector
{
public:
    virtual ~ValueProtector() = default;

    [[nodiscard]] virtual std::optional<QString> protect(const QString &key, const QString &value) = 0;
    [[nodiscard]] virtual std::optional<QString> unprotect(const QString &key, const QString &stored) = 0;
    virtual void forget(const QString &key) { (void)key; }
    // True when values only rely on the preference file being readable by its owner alone.
    [[nodiscard]] virtual bool needsOwnerOnlyFile() const { return false; }

    // The best protection this machine offers for the store at `storeId`.
    static std::unique_ptr<ValueProtector> createDefault(const QString &storeId);
};

// No system protection available: the value stays as it is and the preference file is kept
// readable by its owner only.
class OwnerOnlyFileProtector final : public ValueProtector
{
public:
    [[nodiscard]] std::optional<QString> protect(const QString &, const QString &value) override { return value; }
    [[nodiscard]] std::optional<QString> unprotect(const QString &, const QString &stored) override { return stored; }
    [[nodiscard]] bool needsOwnerOnlyFile() const override { return true; }
};
