/*
 * Runs PathManager against a temporary directory that plays the executable's folder. The fixture
 * lays out the bundled assets, initialize() then creates the working tree under "data", and
 * initializeDataFiles() copies the assets into its mihomo directory. The tests also cover the
 * getters before initialize(), the failures that throw, and the emptying of the temp directory.
 */
#include "app/core/path_manager.h"
#include "test_dirs.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{
// The two arrays are read in parallel: asset i is copied to target i. Three names change only in
// letter case, such as geoip.dat to GeoIP.dat, so the order and length of both lists must stay in
// step.
const char *const kAssets[] = { "geoip.dat", "geosite.dat", "GeoLite2-ASN.mmdb", "geoip.metadb", "wintun.dll" };
const char *const kTargets[] = { "GeoIP.dat", "GeoSite.dat", "GeoLite2-ASN.mmdb", "Geoip.metadb", "wintun.dll" };

class PathManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDir(exeDir.path()).mkpath(QStringLiteral("data/bundle/assets/dep"));
        // Each asset contains its own name, so a copy that landed under the wrong target shows up
        // in its contents.
        for (const char *asset : kAssets) {
            testfs::write(dep(QString::fromLatin1(asset)), QByteArray("asset ") + asset);
        }
    }
    QString dep(const QString &name) const { return exeDir.filePath(QStringLiteral("data/bundle/assets/dep/") + name); }
    QString mihomo(const char *name) const { return paths.mihomoPath() + QLatin1Char('/') + QString::fromLatin1(name); }

    // Must be declared before `paths`, whose initialiser already uses the directory's path.
    QTemporaryDir exeDir;
    PathManager paths { exeDir.path() };
};

TEST_F(PathManagerTest, InitializeCreatesTheTreeBesideTheExecutable)
{
    paths.initialize();
    EXPECT_EQ(paths.basePath(), exeDir.path() + QStringLiteral("/data"));
    // After initialize() this is the base path; before it, the last test below finds "/tmp".
    EXPECT_EQ(paths.socksPath(), paths.basePath());
    for (const char *sub : { "configs", "logs", "temp", "core", "mihomo", "mihomo/profiles", "pid" }) {
        EXPECT_TRUE(QFileInfo(paths.basePath() + QLatin1Char('/') + QString::fromLatin1(sub)).isDir()) << sub;
    }
    EXPECT_EQ(paths.getConfigFilePath(), paths.basePath() + QStringLiteral("/configs/app_config.json"));
}

TEST_F(PathManagerTest, CorePathDoesNotDependOnInitialize)
{
    // The base path is still empty at this point, so the core's location has to come from the
    // executable's directory alone.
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
    EXPECT_EQ(testfs::read(mihomo("GeoIP.dat")), QByteArray("asset geoip.dat"));
    EXPECT_EQ(testfs::read(mihomo("GeoSite.dat")), QByteArray("asset geosite.dat"));
}

TEST_F(PathManagerTest, AMissingGeodataAssetFailsButAMissingWintunDoesNot)
{
    paths.initialize();
    QFile::remove(dep(QStringLiteral("wintun.dll")));
    EXPECT_NO_THROW(paths.initializeDataFiles());
    EXPECT_FALSE(QFile::exists(mihomo("wintun.dll")));

    // Both the earlier copy and its asset go, so there is a target to fill and nothing to fill it
    // from. The throw must also leave no partial file behind.
    QFile::remove(mihomo("Geoip.metadb"));
    QFile::remove(dep(QStringLiteral("geoip.metadb")));
    EXPECT_THROW(paths.initializeDataFiles(), std::runtime_error);
    EXPECT_FALSE(QFile::exists(mihomo("Geoip.metadb")));
}

TEST(PathManagerFailure, ABaseThatCannotBeCreatedFailsInitialize)
{
    // A plain file where the data directory belongs: no directory can be made below it.
    QTemporaryDir exeDir;
    testfs::write(exeDir.filePath(QStringLiteral("data")), "not a directory");
    PathManager paths(exeDir.path());
    EXPECT_THROW(paths.initialize(), std::runtime_error);
}

TEST_F(PathManagerTest, CleanTempFilesEmptiesTempAndKeepsIt)
{
    paths.cleanTempFiles(); // before initialize: no temp directory, nothing happens
    paths.initialize();
    // Three nested levels with a file at the bottom make sure that whole trees are removed, not
    // just the files at the top.
    QDir(paths.tempPath()).mkpath(QStringLiteral("a/b/c"));
    testfs::write(paths.tempPath() + QStringLiteral("/a/b/c/deep.txt"), "x");
    testfs::write(paths.tempPath() + QStringLiteral("/top.txt"), "x");

    paths.cleanTempFiles();
    EXPECT_TRUE(QFileInfo(paths.tempPath()).isDir());
    // Hidden entries are counted too; "." and ".." are filtered out, as they would make any
    // directory look filled.
    EXPECT_TRUE(QDir(paths.tempPath()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

TEST(PathManagerBeforeInitialize, GettersAreRelativeToTheEmptyBase)
{
    PathManager paths(QStringLiteral("/nonexistent"));
    EXPECT_EQ(paths.basePath(), QString());
    EXPECT_EQ(paths.socksPath(), QStringLiteral("/tmp"));
    // With an empty base no slash is put in front: "configs" is a relative path, not "/configs".
    EXPECT_EQ(paths.configPath(), QStringLiteral("configs"));
    EXPECT_EQ(paths.mihomoConfigPath(), QStringLiteral("mihomo/profiles"));
}
} // namespace
