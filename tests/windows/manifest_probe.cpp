// A windowed program carrying the client's own resources (src/windows/kelmar.rc): what the
// client's manifest does to a process, and the icon the shell shows for it, checked from
// inside one under Wine. The Qt program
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
    kIconSizeMissing = 8,
};

#pragma pack(push, 2)
// An entry of an icon group resource: one image of the icon, stored as its own RT_ICON.
struct GroupIconEntry {
    BYTE width; // 0 stands for 256
    BYTE height;
    BYTE colours;
    BYTE reserved;
    WORD planes;
    WORD bitsPerPixel;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

// Whether the icon group lists a square image of every size the shell asks for (the
// notification area, title bars, the taskbar at each scale, Explorer's views), each with its
// image present.
bool iconHasEverySize(HRSRC group)
{
    const auto *data = static_cast<const BYTE *>(LockResource(LoadResource(nullptr, group)));
    const DWORD size = SizeofResource(nullptr, group);
    if (!data || size < 6) {
        return false;
    }
    WORD count = 0;
    CopyMemory(&count, data + 4, sizeof(count));
    if (size < 6 + count * sizeof(GroupIconEntry)) {
        return false;
    }
    constexpr int kSizes[] = { 16, 20, 24, 32, 48, 64, 256 };
    for (const int wanted : kSizes) {
        bool found = false;
        for (WORD i = 0; i < count && !found; ++i) {
            GroupIconEntry entry;
            CopyMemory(&entry, data + 6 + i * sizeof(GroupIconEntry), sizeof(entry));
            const int width = entry.width == 0 ? 256 : entry.width;
            const int height = entry.height == 0 ? 256 : entry.height;
            found = width == wanted && height == wanted && entry.bitsPerPixel == 32
                && FindResourceW(nullptr, MAKEINTRESOURCEW(entry.id), MAKEINTRESOURCEW(3)) != nullptr; // RT_ICON
        }
        if (!found) {
            return false;
        }
    }
    return true;
}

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
    if (HRSRC icon = FindResourceW(nullptr, L"IDI_ICON1", MAKEINTRESOURCEW(14)); !icon) { // RT_GROUP_ICON
        failures |= kNoIcon;
    } else if (!iconHasEverySize(icon)) {
        failures |= kIconSizeMissing;
    }
    return failures;
}
