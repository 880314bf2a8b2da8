#pragma once

#include "app/platform/data_location.h"

#include <QString>

// Where the program keeps what it writes: the directory "data" beside the executable, or the
// user's own when the program's folder is not the user's to write (DataLocation), with a fixed
// tree below it. Also copies the core's data files out of the installed bundle and empties the
// scratch directory at shutdown. Runs before the logger, so it speaks to the console.
class PathManager
{
public:
    // `executableDirectory` empty: the running program's directory.
    explicit PathManager(
        QString executableDirectory = {}, DataLocation::Environment environment = DataLocation::Environment::current());

    static PathManager &getInstance();

    // Throws std::runtime_error when a directory cannot be created.
    void initialize();
    // Decides where the data directory is (basePath), the first step of initialize, without
    // creating anything: for the installer's modes, which only look at what a run left there.
    DataLocation::Choice locate();
    // Throws std::runtime_error when a geodata file cannot be copied.
    void initializeDataFiles();
    void createDirectories();
    // Throws std::runtime_error when an entry cannot be removed.
    void cleanTempFiles();

    [[nodiscard]] QString basePath() const { return m_basePath; }
    [[nodiscard]] QString socksPath() const { return m_socksPath; }
    [[nodiscard]] QString configPath() const;
    [[nodiscard]] QString logPath() const;
    [[nodiscard]] QString tempPath() const;
    [[nodiscard]] QString corePath() const;
    [[nodiscard]] QString mihomoPath() const;
    [[nodiscard]] QString mihomoConfigPath() const;
    [[nodiscard]] QString pidPath() const;
    [[nodiscard]] QString getConfigFilePath() const;
    [[nodiscard]] QString getClashCorePath() const;
    // The directory of files installed with the program: {executable directory}/data/bundle,
    // wherever the base path is.
    [[nodiscard]] QString assetDirectory() const;

private:
    [[nodiscard]] QString executableDirectory() const;
    [[nodiscard]] QString join(const QString &name) const;
    void createDirectory(const QString &path) const;
    void copyAssetToFile(const QString &asset, const QString &target) const;

    QString m_executableDirectory;
    DataLocation::Environment m_environment;
    QString m_basePath;
    QString m_socksPath = QStringLiteral("/tmp");
};
