#include "core_defaults_file.h"

#include "app_logger.h"

#include <QDir>
#include <QFile>

QString coredefaults::relativePath() { return QStringLiteral("assets/config/core_defaults.json"); }

CoreDefaults coredefaults::load(const QString &file, AppLogger &logger)
{
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly)) {
        logger.errorLog(QStringLiteral("读取核心默认配置失败，使用内置默认值: %1").arg(file), LogType::app,
            source.errorString(), std::nullopt);
        return CoreDefaults::builtIn();
    }
    try {
        return CoreDefaults::fromJson(json::parse(source.readAll()));
    } catch (const JsonShapeError &error) {
        // Only JsonShapeError leads to the fallback; an exception of another type passes through
        // to the caller.
        logger.errorLog(QStringLiteral("核心默认配置无效，使用内置默认值: %1").arg(file), LogType::app,
            QString::fromUtf8(error.what()), std::nullopt);
    }
    return CoreDefaults::builtIn();
}
