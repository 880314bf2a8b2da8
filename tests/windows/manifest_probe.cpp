// A windowed program carrying the client's own resources (src/windows/kelmar.rc): what the
// client's manifest does to a process, checked from inside one under Wine. The Qt program
// itself is not cross-built here. Exit code 0 when every check holds, else one bit per failed
// check, so that a failure names its check. The DPI settings are checked in the XML only:
// Wine makes every program per-monitor aware, with or without a manifest.
#include <windows.h>

namespace
{
enum Failure : int {
    kNoManifest = 1,
    kNotCurrentWindows = 2,
    kNoIcon = 4,
};

// Accepted only by a program that declares Windows 10 support: others are told 6.2.
bool verifiesAsWindows10()
{
    OSVERSIONINFOEXW info {};
    info.dwOSVersionInfoSize = sizeof(info);
    info.dwMajorVersion = 10;
    DWORDLONG mask = VerSetConditionMask(0, VER_MAJORVERSION, VER_GREATER_EQUAL);
    return VerifyVersionInfoW(&info, VER_MAJORVERSION, mask) != FALSE;
}
} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    int failures = 0;
    if (!FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24))) {
        failures |= kNoManifest;
    }
    if (!verifiesAsWindows10()) {
        failures |= kNotCurrentWindows;
    }
    if (!FindResourceW(nullptr, L"IDI_ICON1", MAKEINTRESOURCEW(14))) { // RT_GROUP_ICON
        failures |= kNoIcon;
    }
    return failures;
}
