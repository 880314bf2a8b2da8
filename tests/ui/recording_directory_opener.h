#pragma once

#include "app/utils/directory_opener.h"

#include <QStringList>

// Records the directories a screen would show in the file manager instead of opening a
// window; answers with `exitCode`.
class RecordingDirectoryOpener final : public DirectoryOpener
{
public:
    [[nodiscard]] QString commandLine(const QString &path) const override { return QStringLiteral("explorer ") + path; }
    QCoro::Task<int> open(QString path) override
    {
        opened.append(path);
        co_return exitCode;
    }
    QStringList opened;
    int exitCode = 0;
};
