#pragma once

#include <QString>

// Lines for the terminal, for the moments before the logger writes files (or when it cannot).
void consoleLine(const QString &line);
