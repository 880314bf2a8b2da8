/*
 * Checks where the program keeps its data and how that directory tree is filled, using temporary
 * directories as program folders. The fixture lays out bundled assets whose content names the
 * asset, so a copy can be traced to its source. initialize() comes first and makes the tree;
 * initializeDataFiles() then copies the assets into its mihomo directory. The choice between the
 * program folder and the user's data directory is checked twice: as a table with a stubbed
 * environment, and once with real directories.
 */
#include "app/core/path_manager.h"
#include "app/platform/data_location.h"
#include "test_dirs.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <QStringList>

#include <gtest/gtest.h>

namespace
{
// The two lists run in parallel: the asset at an index is copied to the target at the same index,
// so an entry must be added to both at the same place. Some pairs differ only in case, "geoip.dat"
// becoming "GeoIP.dat", which are two names on a case-sensitive file system.
const char *const kAssets[] = { "geoip.dat", "geosite.dat", "GeoLite2-ASN.mmdb", "geoip.metadb", "wintun.dll" };
const char *const kTargets[] = { "GeoIP.dat", "GeoSite.dat", "GeoLite2-ASN.mmdb", "Geoip.metadb", "wintun.dll" };

class PathManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Makes the parents as well, so "data" already exists beside the program before
        // initialize() runs, holding nothing but "bundle".
        QDir(exeDir.path()).mkpath(QStringLiteral("data/bundle/assets/dep"));
        for (const char *asset : kAssets) {
            // The content is derived from the name, "asset geoip.dat" for geoip.dat, so a copy
            // taken from the wrong asset is noticed.
            testfs::write(dep(QString::fromLatin1(asset)), QByteArray("asset ") + asset);
        }
    }
    QString dep(const QString &name) const { return exeDir.filePath(QStringLiteral("data/bundle/assets/dep/") + name); }
    // Meaningful only after initialize(): before it the base is empty and the result would be
    // relative to the working directory.
    QString mihomo(const char *name) const { return paths.mihomoPath() + QLatin1Char('/') + QString::fromLatin1(name); }

    // Must stay declared before the path manager, whose initializer reads this path; members are
    // built in declaration order.
    QTemporaryDir exeDir;
    PathManager paths { exeDir.path() };
};

TEST_F(PathManagerTest, InitializeCreatesTheTreeBesideTheExecutable)
{
    paths.initialize();
    EXPECT_EQ(paths.basePath(), exeDir.path() + QStringLiteral("/data"));
    EXPECT_EQ(paths.socksPath(), paths.basePath());
    for (const char *sub : { "configs", "logs", "temp", "core", "mihomo", "mihomo/profiles", "pid" }) {
        EXPECT_TRUE(QFileInfo(paths.basePath() + QLatin1Char('/') + QString::fromLatin1(sub)).isDir()) << sub;
    }
    EXPECT_EQ(paths.getConfigFilePath(), paths.basePath() + QStringLiteral("/configs/app_config.json"));
}

TEST_F(PathManagerTest, CorePathDoesNotDependOnInitialize)
{
    // Taken before initialize() on purpose: the core's path comes from the program folder, not
    // from the base path, which is still empty here.
    const QString before = paths.getClashCorePath();
    paths.initialize();
    EXPECT_EQ(paths.getClashCorePath(), before);
    EXPECT_EQ(before, exeDir.path() + QStringLiteral("/data/bundle/assets/help/libclash-helper.exe"));
}

TEST_F(PathManagerTest, DataFilesAreCopiedOnceAndNeverOverwritten)
{
    paths.initialize();
    paths.initializeDataFiles();
    for (std::size_t i = 0; i < std::size(kTargets); ++i) {
        EXPECT_EQ(testfs::read(mihomo(kTargets[i])), QByteArray("asset ") + kAssets[i]);
    }

    // A newer asset does not replace the copy; a target the user deleted comes back.
    testfs::write(dep(QStringLiteral("geoip.dat")), "newer");
    QFile::remove(mihomo("GeoSite.dat"));
    paths.initializeDataFiles();
    // The asset now holds "newer", yet the target still reads as the first copy: what decides is
    // whether the target exists, not what either file contains.
    EXPECT_EQ(testfs::read(mihomo("GeoIP.dat")), QByteArray("asset geoip.dat"));
    EXPECT_EQ(testfs::read(mihomo("GeoSite.dat")), QByteArray("asset geosite.dat"));
}

TEST_F(PathManagerTest, AMissingGeodataAssetFailsButAMissingWintunDoesNot)
{
    paths.initialize();
    // Removed before the first copy, so neither source nor target exists. That is tolerated for
    // this one asset and simply leaves no target.
    QFile::remove(dep(QStringLiteral("wintun.dll")));
    EXPECT_NO_THROW(paths.initializeDataFiles());
    EXPECT_FALSE(QFile::exists(mihomo("wintun.dll")));

    // The first run already made this target, so it goes together with its asset; only then is a
    // copy needed that cannot be made. The throw must leave no partial file behind.
    QFile::remove(mihomo("Geoip.metadb"));
    QFile::remove(dep(QStringLiteral("geoip.metadb")));
    EXPECT_THROW(paths.initializeDataFiles(), std::runtime_error);
    EXPECT_FALSE(QFile::exists(mihomo("Geoip.metadb")));
}

TEST(PathManagerFailure, ABaseThatCannotBeCreatedFailsInitialize)
{
    // A plain file where the data directory belongs: no directory can be made below it.
    QTemporaryDir exeDir;
    // This test does without the fixture, whose set-up would already have made "data" a directory.
    testfs::write(exeDir.filePath(QStringLiteral("data")), "not a directory");
    PathManager paths(exeDir.path());
    EXPECT_THROW(paths.initialize(), std::runtime_error);
}

TEST_F(PathManagerTest, CleanTempFilesEmptiesTempAndKeepsIt)
{
    paths.cleanTempFiles(); // before initialize: no temp directory, nothing happens
    paths.initialize();
    // Nested directories and a file at the top, so emptying has to go down the tree and not just
    // remove plain files.
    QDir(paths.tempPath()).mkpath(QStringLiteral("a/b/c"));
    testfs::write(paths.tempPath() + QStringLiteral("/a/b/c/deep.txt"), "x");
    testfs::write(paths.tempPath() + QStringLiteral("/top.txt"), "x");

    paths.cleanTempFiles();
    EXPECT_TRUE(QFileInfo(paths.tempPath()).isDir());
    // Hidden entries count as leftovers too; "." and ".." are excluded because every directory has
    // them.
    EXPECT_TRUE(QDir(paths.tempPath()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

// Where the data goes, for a program folder the user can or cannot write to. The program folder
// is the only one whose writability is asked about.
struct LocationCase {
    // Becomes the last part of the test's name, where GoogleTest accepts only letters, digits and
    // underscores.
    const char *name;
    bool programFolderWritable;
    const char *xdgDataHome;
    const char *home;
    DataLocation::Place place;
    const char *path;
};

class DataLocationChoice : public ::testing::TestWithParam<LocationCase>
{
};

TEST_P(DataLocationChoice, FollowsWhetherTheProgramFolderIsTheUsers)
{
    const LocationCase &c = GetParam();
    QStringList asked;
    DataLocation::Environment environment;
    environment.xdgDataHome = QString::fromUtf8(c.xdgDataHome);
    environment.home = QString::fromUtf8(c.home);
    // Records each question as well as answering it. The final expectation wants exactly one
    // entry, so asking twice, or asking about the "data" folder below, would fail.
    environment.canWrite = [&](const QString &directory) {
        asked << directory;
        return c.programFolderWritable;
    };
    const auto choice = DataLocation::choose(QStringLiteral("/opt/kelmar"), environment);
    EXPECT_EQ(choice.place, c.place);
    EXPECT_EQ(choice.path, QString::fromUtf8(c.path));
    EXPECT_EQ(asked, QStringList { QStringLiteral("/opt/kelmar") });
}

using Place = DataLocation::Place;
// Together the rows fix the order of choice. A writable program folder wins even when
// XDG_DATA_HOME is set; then comes an absolute XDG_DATA_HOME, then .local/share below the home. A
// relative value such as "xdg" is passed over for the home, and with neither to go by the data
// stays beside the program although it cannot be written there.
INSTANTIATE_TEST_SUITE_P(Cases, DataLocationChoice,
    ::testing::Values(LocationCase { "AWritableFolderKeepsItsDataBesideTheProgram", true, "/home/u/.xdg", "/home/u",
                          Place::besideProgram, "/opt/kelmar/data" },
        LocationCase { "AReadOnlyFolderUsesXdgDataHome", false, "/home/u/.xdg", "/home/u", Place::userDataDirectory,
            "/home/u/.xdg/kelmar/data" },
        LocationCase { "WithoutXdgDataHomeTheDefaultBelowHome", false, "", "/home/u", Place::userDataDirectory,
            "/home/u/.local/share/kelmar/data" },
        LocationCase { "ARelativeXdgDataHomeIsIgnored", false, "xdg", "/home/u", Place::userDataDirectory,
            "/home/u/.local/share/kelmar/data" },
        LocationCase { "ATrailingSlashIsNotDoubled", false, "/home/u/.xdg/", "/home/u", Place::userDataDirectory,
            "/home/u/.xdg/kelmar/data" },
        LocationCase { "NoHomeAtAllStaysBesideTheProgram", false, "", "", Place::besideProgram, "/opt/kelmar/data" }),
    [](const auto &info) { return std::string(info.param.name); });

// A program folder the user cannot write to, with real files: the tree is made in the user's data
// directory, nothing new appears beside the program, and the installed files are still read
// from there.
TEST_F(PathManagerTest, AReadOnlyProgramFolderPutsTheTreeInTheUsersDirectoryAndReadsTheBundleBesideTheProgram)
{
    QTemporaryDir home;
    DataLocation::Environment environment;
    // xdgDataHome is left unset, which is why the expected path runs through .local/share below
    // this home.
    environment.home = home.path();
    // Only the answer says "read-only"; the folder itself can be written. So if nothing new
    // appears in it, that is due to the choice made and not to a refused write.
    environment.canWrite = [this](const QString &directory) { return directory != exeDir.path(); };
    PathManager installed(exeDir.path(), environment);

    installed.initialize();
    const QString data = home.path() + QStringLiteral("/.local/share/kelmar/data");
    EXPECT_EQ(installed.basePath(), data);
    EXPECT_EQ(installed.socksPath(), data);
    EXPECT_EQ(installed.getConfigFilePath(), data + QStringLiteral("/configs/app_config.json"));
    for (const char *sub : { "configs", "logs", "temp", "core", "mihomo/profiles", "pid" }) {
        EXPECT_TRUE(QFileInfo(data + QLatin1Char('/') + QString::fromLatin1(sub)).isDir()) << sub;
    }
    // "bundle" comes from the fixture. A tree made in the wrong place would add "configs", "logs"
    // and the others here.
    EXPECT_EQ(QDir(exeDir.filePath(QStringLiteral("data"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
        QStringList { QStringLiteral("bundle") });

    EXPECT_EQ(installed.assetDirectory(), exeDir.path() + QStringLiteral("/data/bundle"));
    EXPECT_EQ(
        installed.getClashCorePath(), exeDir.path() + QStringLiteral("/data/bundle/assets/help/libclash-helper.exe"));
    // Source and target now lie in different trees: the asset is read beside the program and its
    // copy is written in the user's directory.
    installed.initializeDataFiles();
    EXPECT_EQ(testfs::read(data + QStringLiteral("/mihomo/GeoIP.dat")), QByteArray("asset geoip.dat"));
}

TEST(PathManagerBeforeInitialize, GettersAreRelativeToTheEmptyBase)
{
    // The folder need not exist, since the getters only put text together. With an empty base they
    // give "configs" and not "/configs", which would name a directory at the file system's root;
    // the socket path alone has a fallback, /tmp.
    PathManager paths(QStringLiteral("/nonexistent"));
    EXPECT_EQ(paths.basePath(), QString());
    EXPECT_EQ(paths.socksPath(), QStringLiteral("/tmp"));
    EXPECT_EQ(paths.configPath(), QStringLiteral("configs"));
    EXPECT_EQ(paths.mihomoConfigPath(), QStringLiteral("mihomo/profiles"));
}
} // namespace
