#pragma once

#include "setup_programs.h"

#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <string_view>

// A program that a test starts. Naming one that is not in the table of scripts/setup does not
// compile, so that every program the tests run is one a fresh machine gets.
class RequiredProgram
{
public:
    consteval RequiredProgram(const char *name)
        : m_name(name)
        , m_package(packageOf(name))
    {
    }

    [[nodiscard]] QString name() const { return QString::fromUtf8(m_name.data(), qsizetype(m_name.size())); }
    [[nodiscard]] QString package() const { return QString::fromUtf8(m_package.data(), qsizetype(m_package.size())); }

private:
    static consteval std::string_view packageOf(std::string_view name)
    {
        for (const SetupProgram &entry : kSetupPrograms) {
            if (entry.program == name) {
                return entry.package;
            }
        }
        throw "not in the table of scripts/setup: add the program and its package there";
    }

    std::string_view m_name;
    std::string_view m_package;
};

// Empty when every program given is on PATH; otherwise which are missing and the Debian package
// that brings each, for a test's failure message.
inline QString missingPrograms(std::initializer_list<RequiredProgram> programs)
{
    QStringList missing;
    for (const RequiredProgram &program : programs) {
        if (QStandardPaths::findExecutable(program.name()).isEmpty()) {
            missing << QStringLiteral("%1 (Debian package %2)").arg(program.name(), program.package());
        }
    }
    if (missing.isEmpty()) {
        return {};
    }
    return QStringLiteral("needs %1, which scripts/setup installs").arg(missing.join(QStringLiteral(", ")));
}
