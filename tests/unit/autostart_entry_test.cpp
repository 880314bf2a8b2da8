#include "app/platform/linux/xdg_autostart_entry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contents);
}

TEST(XdgAutostartEntry, WritesAnEntryThatStartsThisProgramInTheTrayAndRemovesIt)
{
    QTemporaryDir dir;
    // The directory does not exist yet on a fresh account.
    XdgAutostartEntry entry(dir.filePath(QStringLiteral("config/autostart")), QStringLiteral("/opt/kelmar/kelmar"));
    EXPECT_FALSE(entry.isEnabled());

    ASSERT_EQ(entry.setEnabled(true), std::nullopt);
    EXPECT_TRUE(entry.isEnabled());
    EXPECT_EQ(entry.filePath(), dir.filePath(QStringLiteral("config/autostart/kelmar.desktop")));
    const QByteArray written = readAll(entry.filePath());
    EXPECT_TRUE(written.startsWith("[Desktop Entry]\n")) << written.toStdString();
    EXPECT_TRUE(written.contains("\nType=Application\n"));
    EXPECT_TRUE(written.contains("\nExec=\"/opt/kelmar/kelmar\" --minimized\n")) << written.toStdString();
    // Writing again changes nothing.
    ASSERT_EQ(entry.setEnabled(true), std::nullopt);
    EXPECT_EQ(readAll(entry.filePath()), written);

    ASSERT_EQ(entry.setEnabled(false), std::nullopt);
    EXPECT_FALSE(QFile::exists(entry.filePath()));
    EXPECT_FALSE(entry.isEnabled());
    EXPECT_EQ(entry.setEnabled(false), std::nullopt) << "nothing to remove is no failure";
}

// The Exec key's two layers of escaping: the quoting of an argument, then the string escapes
// of every value, which double each backslash again; a percent sign is doubled.
TEST(XdgAutostartEntry, QuotesTheProgramsPathAsTheExecKeyWants)
{
    struct Case {
        const char *path;
        const char *exec;
    };
    for (const Case &c : {
             Case { "/opt/kelmar/kelmar", R"("/opt/kelmar/kelmar" --minimized)" },
             Case { "/home/a b/kelmar", R"("/home/a b/kelmar" --minimized)" },
             Case { R"(/home/q"uote/kelmar)", R"("/home/q\\"uote/kelmar" --minimized)" },
             Case { "/home/$HOME/`x`/kelmar", R"("/home/\\$HOME/\\`x\\`/kelmar" --minimized)" },
             Case { R"(/home/back\slash/kelmar)", R"("/home/back\\\\slash/kelmar" --minimized)" },
             Case { "/home/100%/kelmar", R"("/home/100%%/kelmar" --minimized)" },
         }) {
        EXPECT_EQ(XdgAutostartEntry(QStringLiteral("/nonexistent"), QString::fromUtf8(c.path)).execLine(),
            QString::fromUtf8(c.exec))
            << c.path;
    }
}

// The state is the file's, as the user or the desktop left it.
TEST(XdgAutostartEntry, ReadsBackWhatTheUserOrTheDesktopMadeOfTheEntry)
{
    QTemporaryDir dir;
    XdgAutostartEntry entry(dir.path(), QStringLiteral("/opt/kelmar/kelmar"));
    ASSERT_EQ(entry.setEnabled(true), std::nullopt);
    const QByteArray ours = readAll(entry.filePath());
    struct Case {
        const char *what;
        QByteArray contents;
        bool enabled;
    };
    for (const Case &c : {
             Case { "as written", ours, true },
             Case { "turned off by the desktop", ours + "Hidden=true\n", false },
             Case { "turned off in GNOME's settings",
                 QByteArray(ours).replace("Autostart-enabled=true", "Autostart-enabled=false"), false },
             Case { "a copy of the program elsewhere", QByteArray(ours).replace("/opt/kelmar/kelmar", "/tmp/kelmar"),
                 false },
             Case {
                 "our Exec in another group", "[Desktop Action x]\nExec=\"/opt/kelmar/kelmar\" --minimized\n", false },
             Case { "empty", "", false },
         }) {
        writeAll(entry.filePath(), c.contents);
        EXPECT_EQ(entry.isEnabled(), c.enabled) << c.what;
    }
    QFile::remove(entry.filePath());
    EXPECT_FALSE(entry.isEnabled()) << "removed elsewhere";
}

TEST(XdgAutostartEntry, AnEntryThatCannotBeWrittenIsAFailureWithItsPlace)
{
    QTemporaryDir dir;
    // A file where the directory should be.
    writeAll(dir.filePath(QStringLiteral("autostart")), "not a directory");
    XdgAutostartEntry entry(dir.filePath(QStringLiteral("autostart")), QStringLiteral("/opt/kelmar/kelmar"));
    const auto failure = entry.setEnabled(true);
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->contains(dir.filePath(QStringLiteral("autostart")))) << failure->toStdString();
    EXPECT_FALSE(entry.isEnabled());
}
} // namespace
