#pragma once

#include <QIcon>
#include <QString>

// The program's own icon, from the files installed with it under `assetDirectory`: the .ico
// the tray shows (16 to 256 px, the small sizes drawn for their pixel grid) and the PNG set
// that Linux desktops take the window's icon from. Null when none of them could be read.
namespace programicon
{
inline const QString kPngPattern = QStringLiteral("assets/icon/png/logo-%1.png");
inline constexpr int kPngSizes[] = { 16, 24, 32, 48, 64, 128, 256 };

QIcon load(const QString &assetDirectory);
} // namespace programicon
