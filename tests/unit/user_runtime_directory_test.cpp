/*
 * Checks which directory is picked for a user's runtime files, on real directories with real
 * owners and modes. Each table row prepares a runtime directory and a temporary root; resolve()
 * then runs on them, and its result, the mode on disk and the logged refusals are compared with
 * the row. Candidates are tried in order: below the runtime directory, below a uid-named directory
 * in the temporary root, and last a fresh directory with a random ending. A separate test covers
 * the name that keeps installations apart.
 */
#include "app/platform/user_runtime_directory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// A uid no one on the test machine is: the owner of the directories another user made.
constexpr uid_t kOtherUid = 65534;

// lstat looks at the entry itself, so a symbolic link is not followed to its target. The mode is
// given in octal without a leading zero, 0700 as "700", and "missing" can equal no mode, so a
// comparison with it fails readably.
QString modeOf(const QString &path)
{
    struct stat info {
    };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        return QStringLiteral("missing");
    }
    return QString::number(info.st_mode & 07777, 8);
}

// The chmod is needed because the umask narrows what mkdir is given: under a umask of 022, a
// directory asked for as 0777 would come out as 0755 and the row would test another mode. The
// owner's number serves as the group too. The first step that fails ends the chain with false.
bool makeDirectory(const QString &path, mode_t mode, uid_t owner)
{
    const QByteArray native = QFile::encodeName(path);
    return ::mkdir(native.constData(), mode) == 0 && ::chmod(native.constData(), mode) == 0
        && ::chown(native.constData(), owner, owner) == 0;
}

struct Case {
    const char *name;
    // Prepares $XDG_RUNTIME_DIR (`xdg`) and the temporary root (`tmp`); false when it could not.
    std::function<bool(const QString &xdg, const QString &tmp)> prepare;
    // False hands resolve() an empty path, as when the variable is not set.
    bool setXdg;
    // Where the installation's directory is expected: below "xdg", below "tmp/kelmar-<uid>",
    // or a fresh "tmp/kelmar-<uid>-XXXXXX".
    const char *lands;
    std::vector<const char *> refusals; // the reasons logged, in order
};

TEST(UserRuntimeDirectory, UsesOnlyADirectoryOfThisUserAloneAndFallsBackFromAnyOther)
{
    // Past this check the effective uid is 0, so the uid-named directory ends in "-0" and root
    // stands for the user throughout.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "making a directory of another owner needs root (chown)";
    }
    const uid_t me = ::geteuid();
    const std::vector<Case> cases {
        { "a private runtime directory is used",
            [&](const QString &xdg, const QString &) { return makeDirectory(xdg, 0700, me); }, true, "xdg", {} },
        { "no runtime directory: the uid-named one is created 0700",
            [](const QString &, const QString &) { return true; }, false, "tmp", {} },
        { "a runtime directory of another owner is refused",
            [&](const QString &xdg, const QString &) { return makeDirectory(xdg, 0700, kOtherUid); }, true, "tmp",
            { "属于其他用户 (uid 65534)" } },
        { "a runtime directory open to others is refused",
            [&](const QString &xdg, const QString &) { return makeDirectory(xdg, 0755, me); }, true, "tmp",
            { "权限过宽 (0755)" } },
        { "a runtime directory that is a link to a private one is refused",
            [&](const QString &xdg, const QString &tmp) {
                // The target is private and owned by this user, so the link itself is all there is
                // to refuse.
                const QString target = tmp + QStringLiteral("/elsewhere");
                return makeDirectory(target, 0700, me) && QFile::link(target, xdg);
            },
            true, "tmp", { "是符号链接" } },
        { "a uid-named directory another user made first is refused: a fresh one",
            [&](const QString &, const QString &tmp) {
                // No runtime directory is set in this row, so the uid-named one is the first
                // candidate and its refusal is the only one logged.
                return makeDirectory(tmp + QStringLiteral("/kelmar-%1").arg(me), 0700, kOtherUid);
            },
            false, "fresh", { "属于其他用户 (uid 65534)" } },
        { "a uid-named directory open to others is refused: a fresh one",
            [&](const QString &, const QString &tmp) {
                return makeDirectory(tmp + QStringLiteral("/kelmar-%1").arg(me), 0777, me);
            },
            false, "fresh", { "权限过宽 (0777)" } },
        { "a file with the uid-named directory's name is refused: a fresh one",
            [&](const QString &, const QString &tmp) {
                // Opening for writing creates the file, and it stays on disk after the object
                // closes it, occupying the name where a directory is wanted.
                QFile file(tmp + QStringLiteral("/kelmar-%1").arg(me));
                return file.open(QIODevice::WriteOnly);
            },
            false, "fresh", { "不是目录" } },
        { "the installation's own directory, made open by someone, is refused",
            [&](const QString &xdg, const QString &) {
                // The outer directory passes and only the inner one is too open, so each level is
                // examined by itself. The inner name must be built from the same data path that
                // resolve() gets below, or the prepared directory would never be looked at.
                return makeDirectory(xdg, 0700, me)
                    && makeDirectory(QDir(xdg).filePath(UserRuntimeDirectory::installationDirectoryName(
                                         QStringLiteral("/opt/kelmar/data"))),
                        0777, me);
            },
            true, "tmp", { "权限过宽 (0777)" } },
    };
    for (const Case &row : cases) {
        // A new root for each row, so that no directory left by one row is found by the next.
        QTemporaryDir root;
        const QString tmp = root.filePath(QStringLiteral("tmp"));
        // Only the path is formed here. The directory exists only if the row's prepare makes it,
        // unlike the temporary root, which is always created.
        const QString xdg = root.filePath(QStringLiteral("run-user"));
        ASSERT_TRUE(QDir().mkpath(tmp)) << row.name;
        ASSERT_TRUE(row.prepare(xdg, tmp)) << row.name;

        UserRuntimeDirectory::Environment environment;
        environment.xdgRuntimeDir = row.setXdg ? xdg : QString();
        environment.temporaryRoot = tmp;
        environment.uid = me;
        const auto resolved = UserRuntimeDirectory::resolve(QStringLiteral("/opt/kelmar/data"), environment);

        const QString own = UserRuntimeDirectory::installationDirectoryName(QStringLiteral("/opt/kelmar/data"));
        const QString lands = QString::fromLatin1(row.lands);
        if (lands == QLatin1String("xdg")) {
            EXPECT_EQ(resolved.directory, QDir(xdg).filePath(own)) << row.name;
        } else if (lands == QLatin1String("tmp")) {
            EXPECT_EQ(resolved.directory, QDir(tmp).filePath(QStringLiteral("kelmar-%1/").arg(me) + own)) << row.name;
            // The parent is checked as well as the installation's directory, because it lies in a
            // temporary root that others may share.
            EXPECT_EQ(modeOf(QDir(tmp).filePath(QStringLiteral("kelmar-%1").arg(me))), QStringLiteral("700"))
                << row.name;
        } else {
            // The trailing dash tells the fresh directory from the refused uid-named one, whose
            // name ends with the uid.
            EXPECT_TRUE(QFileInfo(resolved.directory).fileName().startsWith(QStringLiteral("kelmar-%1-").arg(me)))
                << row.name << ": " << resolved.directory.toStdString();
            // A fresh directory is used directly, with no installation level below it, so its
            // parent is the temporary root itself.
            EXPECT_EQ(QFileInfo(resolved.directory).absolutePath(), tmp) << row.name;
        }
        EXPECT_EQ(modeOf(resolved.directory), QStringLiteral("700")) << row.name;
        // Asserted because the loop below indexes both lists with one counter. The cast bridges
        // Qt's signed sizes and the vector's unsigned ones.
        ASSERT_EQ(resolved.refusals.size(), qsizetype(row.refusals.size()))
            << row.name << ": " << resolved.refusals.join(QStringLiteral(" | ")).toStdString();
        for (std::size_t i = 0; i < row.refusals.size(); ++i) {
            // The path in the middle of the message differs with each run, so only the fixed
            // opening and the reason at the end are compared.
            EXPECT_TRUE(resolved.refusals[qsizetype(i)].startsWith(QStringLiteral("拒绝使用目录 "))) << row.name;
            EXPECT_TRUE(resolved.refusals[qsizetype(i)].endsWith(QString::fromUtf8(row.refusals[i])))
                << row.name << ": " << resolved.refusals[qsizetype(i)].toStdString();
        }
    }
}

TEST(UserRuntimeDirectory, EachInstallationHasItsOwnDirectory)
{
    EXPECT_NE(UserRuntimeDirectory::installationDirectoryName(QStringLiteral("/opt/a/data")),
        UserRuntimeDirectory::installationDirectoryName(QStringLiteral("/opt/b/data")));
    // "/opt/a/./data" is the same place spelled differently, so the path has to be normalised
    // before the name is derived from it; otherwise one installation could end up with two
    // directories.
    EXPECT_EQ(UserRuntimeDirectory::installationDirectoryName(QStringLiteral("/opt/a/data")),
        UserRuntimeDirectory::installationDirectoryName(QStringLiteral("/opt/a/./data")));
}
} // namespace
