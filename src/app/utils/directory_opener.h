#pragma once

// moc cannot read the C++20 library headers this pulls in, and needs nothing of it.
#ifndef Q_MOC_RUN
#include <QCoroTask>
#endif
#include <QString>

#include <chrono>

// Shows a directory in the desktop's file manager. Screens go through this interface so that
// tests record what would be opened instead of opening a window.
class DirectoryOpener
{
public:
    virtual ~DirectoryOpener() = default;
    // The command as the log shows it, e.g. "explorer C:\\Users\\me\\AppData\\Roaming\\kelmar".
    [[nodiscard]] virtual QString commandLine(const QString &path) const = 0;
    // Runs the opener and waits for it to end: its exit code. Throws std::runtime_error when it
    // cannot be started or does not end in time.
    virtual QCoro::Task<int> open(QString path) = 0;
    // Whether that exit code means the directory was shown.
    [[nodiscard]] virtual bool succeeded(int exitCode) const { return exitCode == 0; }

    static DirectoryOpener &getInstance();
};

// Runs a program with the directory as its single argument: "explorer" on Windows; elsewhere
// the desktop's default handler for directories through "xdg-open". Explorer ends with 1 when
// it hands the folder to the shell that is already running, which is the usual way it opens
// one: for it, 1 is success too.
class ProcessDirectoryOpener final : public DirectoryOpener
{
public:
    static constexpr std::chrono::milliseconds kTimeout { 30000 };

    explicit ProcessDirectoryOpener(QString program = platformProgram());
    [[nodiscard]] static QString platformProgram();

    [[nodiscard]] QString commandLine(const QString &path) const override;
    QCoro::Task<int> open(QString path) override;
    [[nodiscard]] bool succeeded(int exitCode) const override;

private:
    QString m_program;
};
