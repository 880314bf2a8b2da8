#include "run_key_autostart_entry.h"

#include <QDir>
#include <QSettings>

RunKeyAutostartEntry::RunKeyAutostartEntry(QString key, QString program)
    : m_key(std::move(key))
    , m_program(QDir::toNativeSeparators(program))
{
}

QString RunKeyAutostartEntry::currentUserRunKey()
{
    return QStringLiteral(R"(HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run)");
}

QString RunKeyAutostartEntry::commandLine() const
{
    return u'"' + m_program + QStringLiteral("\" ") + QString::fromLatin1(kMinimizedArgument);
}

bool RunKeyAutostartEntry::isEnabled() const
{
    const QSettings run(m_key, QSettings::NativeFormat);
    // Paths on Windows are the same in any case; a value naming another copy is not ours.
    return run.value(QString::fromLatin1(kValueName)).toString().compare(commandLine(), Qt::CaseInsensitive) == 0;
}

std::optional<QString> RunKeyAutostartEntry::setEnabled(bool enabled)
{
    QSettings run(m_key, QSettings::NativeFormat);
    if (enabled) {
        run.setValue(QString::fromLatin1(kValueName), commandLine());
    } else {
        run.remove(QString::fromLatin1(kValueName));
    }
    run.sync();
    if (run.status() != QSettings::NoError) {
        return QStringLiteral("无法写入注册表 %1").arg(m_key);
    }
    return std::nullopt;
}
