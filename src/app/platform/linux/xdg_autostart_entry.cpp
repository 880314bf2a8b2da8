#include "xdg_autostart_entry.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace
{
// The Exec key's quoting: an argument in double quotes, with ", `, $ and \ escaped by a
// backslash, and then the string escaping of every desktop entry value, which doubles each
// backslash again. A percent sign is a field code unless doubled.
QString quotedArgument(const QString &argument)
{
    QString quoted;
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') {
            quoted += u'\\';
        }
        quoted += c;
    }
    quoted.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    quoted.replace(QStringLiteral("%"), QStringLiteral("%%"));
    return u'"' + quoted + u'"';
}

// A key of the [Desktop Entry] group; the value as written, without its string escapes undone.
std::optional<QString> keyOf(const QByteArray &contents, const QString &key)
{
    bool inEntry = false;
    for (const QByteArray &raw : contents.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(u'[')) {
            inEntry = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (inEntry && equals > 0 && line.left(equals).trimmed() == key) {
            return line.mid(equals + 1).trimmed();
        }
    }
    return std::nullopt;
}
} // namespace

XdgAutostartEntry::XdgAutostartEntry(QString autostartDirectory, QString program)
    : m_directory(std::move(autostartDirectory))
    , m_program(std::move(program))
{
}

QString XdgAutostartEntry::userAutostartDirectory()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("autostart"));
}

QString XdgAutostartEntry::filePath() const { return QDir(m_directory).filePath(QString::fromLatin1(kFileName)); }

QString XdgAutostartEntry::execLine() const
{
    return quotedArgument(m_program) + u' ' + QString::fromLatin1(kMinimizedArgument);
}

bool XdgAutostartEntry::isEnabled() const
{
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray contents = file.read(64 * 1024);
    // A desktop turns an entry off without deleting it: the user's choice, read as off.
    if (keyOf(contents, QStringLiteral("Hidden")) == QStringLiteral("true")
        || keyOf(contents, QStringLiteral("X-GNOME-Autostart-enabled")) == QStringLiteral("false")) {
        return false;
    }
    // An entry left by a copy of the program elsewhere does not start this one.
    return keyOf(contents, QStringLiteral("Exec")) == execLine();
}

std::optional<QString> XdgAutostartEntry::setEnabled(bool enabled)
{
    if (!enabled) {
        if (QFile::exists(filePath()) && !QFile::remove(filePath())) {
            return QStringLiteral("无法删除 %1").arg(filePath());
        }
        return std::nullopt;
    }
    if (!QDir().mkpath(m_directory)) {
        return QStringLiteral("无法创建目录 %1").arg(m_directory);
    }
    QSaveFile file(filePath());
    if (!file.open(QIODevice::WriteOnly)) {
        return QStringLiteral("无法写入 %1: %2").arg(filePath(), file.errorString());
    }
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Quenlow\n"
                                         "Exec=%1\n"
                                         "Icon=kelmar\n"
                                         "Terminal=false\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(execLine());
    file.write(entry.toUtf8());
    if (!file.commit()) {
        return QStringLiteral("无法写入 %1: %2").arg(filePath(), file.errorString());
    }
    return std::nullopt;
}
