#pragma once

#include <QtGlobal>

// The tray facility this platform builds: the shell's own icon on Windows, where the program
// then needs no widget toolkit; Qt's on Linux, which speaks both kinds of desktop tray.
#if defined(Q_OS_WIN)
#include "app/platform/windows/shell_tray_facility.h"
using SystemTrayFacility = ShellTrayFacility;
inline constexpr const char kSystemTrayFacilityName[] = "ShellTrayFacility";
#else
#include "app/platform/qt_tray_facility.h"
using SystemTrayFacility = QtTrayFacility;
inline constexpr const char kSystemTrayFacilityName[] = "QtTrayFacility";
#endif
