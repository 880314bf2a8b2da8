#pragma once

#include "app/models/core_defaults.h"

#include <QString>

class AppLogger;

// Reading the deployment's core defaults (assets/config/core_defaults.json in the asset
// directory). The file is read once; a missing or broken file costs a log line, not a start.
namespace coredefaults
{
// The file inside the asset directory.
[[nodiscard]] QString relativePath();
// Reads the file; falls back to CoreDefaults::builtIn() (and says why in the log) when it is
// missing or not of the expected shape.
[[nodiscard]] CoreDefaults load(const QString &file, AppLogger &logger);
} // namespace coredefaults
