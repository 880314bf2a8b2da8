/*
 * Checks the installed icon files by decoding them, then checks what the shell makes of them. Two
 * tests read the .ico and the PNG set straight from the bundle and pass the decoded images through
 * one shared pixel check. The last test loads a ShellUi from the bundle and another from an empty
 * directory and compares the icons their windows carry.
 */
#include "app/core/app_logger.h"
#include "app/core/tray_manager_wrapper.h"
#include "app/shell/program_icon.h"
#include "app/shell/shell_ui.h"
#include "manual_clock.h"

#include <QDir>
#include <QIcon>
#include <QImageReader>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
const QDir kBundle(QStringLiteral(KELMAR_BUNDLE_DIR));
// Kept in ascending order, because the sizes read from the file are sorted before the comparison.
const QList<int> kIcoSizes { 16, 20, 24, 32, 48, 64, 256 };

// Whether `image` is the program's icon drawn at its size: a blue rounded square (see-through
// corners) with a white shield on it that is neither a speck nor the whole square.
void expectTheProgramsIcon(const QImage &image, const std::string &what)
{
    SCOPED_TRACE(what);
    ASSERT_FALSE(image.isNull());
    ASSERT_EQ(image.width(), image.height());
    // One known format gives the pixel reads below an alpha channel whatever the file stored.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    const int last = argb.width() - 1;
    for (const QPoint corner : { QPoint(0, 0), QPoint(last, 0), QPoint(0, last), QPoint(last, last) }) {
        EXPECT_EQ(qAlpha(argb.pixel(corner)), 0) << "corner " << corner.x() << "," << corner.y();
    }
    int blue = 0;
    int white = 0;
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb pixel = argb.pixel(x, y);
            // Half-transparent edge pixels count as neither colour, yet they stay part of the
            // area.
            if (qAlpha(pixel) < 255) {
                continue;
            }
            // The three channel differences are added up: (40, 150, 243) is 7 away from (33, 150,
            // 243) and counts as blue, while (45, 156, 249) is 24 away and does not.
            if (std::abs(qRed(pixel) - 0x21) + std::abs(qGreen(pixel) - 0x96) + std::abs(qBlue(pixel) - 0xF3) < 24) {
                ++blue;
            } else if (qRed(pixel) > 240 && qGreen(pixel) > 240 && qBlue(pixel) > 240) {
                ++white;
            }
        }
    }
    // The area is the whole square, corners included. At 16 px it is 256, so at least 90 pixels
    // must be blue and between 39 and 153 white.
    const double area = argb.width() * argb.height();
    EXPECT_GT(blue / area, 0.35) << "blue pixels " << blue;
    EXPECT_GT(white / area, 0.15) << "white pixels " << white;
    EXPECT_LT(white / area, 0.6) << "white pixels " << white;
}

TEST(ProgramIcon, TheInstalledIcoHoldsEverySizeTheTrayTheWindowAndTheExecutableAskFor)
{
    const QString ico = kBundle.filePath(TrayManagerWrapper::kIconAsset);
    QImageReader reader(ico);
    ASSERT_TRUE(reader.canRead()) << ico.toStdString() << ": " << reader.errorString().toStdString();
    QList<int> sizes;
    // The reader starts on the first image, so reading comes before jumping.
    do {
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull()) << "image " << sizes.size() << ": " << reader.errorString().toStdString();
        // A fatal assertion inside the helper leaves the helper alone; this loop goes on to the
        // next image.
        expectTheProgramsIcon(image, "ico image of " + std::to_string(image.width()) + " px");
        sizes.append(image.width());
    } while (reader.jumpToNextImage());
    std::sort(sizes.begin(), sizes.end());
    // A missing, additional or duplicate size makes the lists differ.
    EXPECT_EQ(sizes, kIcoSizes);

    // The way the tray reads it.
    const QIcon tray(ico);
    for (const int size : kIcoSizes) {
        EXPECT_TRUE(tray.availableSizes().contains(QSize(size, size))) << size;
    }
}

TEST(ProgramIcon, TheInstalledPngSetHoldsEachSizeItsNameSays)
{
    for (const int size : programicon::kPngSizes) {
        const QString file = kBundle.filePath(programicon::kPngPattern.arg(size));
        const QImage image(file);
        ASSERT_FALSE(image.isNull()) << file.toStdString();
        EXPECT_EQ(image.size(), QSize(size, size)) << file.toStdString();
        expectTheProgramsIcon(image, file.toStdString());
    }
}

TEST(ProgramIcon, TheWindowCarriesTheIconFromTheBundleAndNoneWithoutIt)
{
    ManualClock clock;
    AppLogger logger { clock };
    {
        ShellUi ui { logger, clock };
        QQuickWindow *window = ui.load(kBundle.path());
        ASSERT_NE(window, nullptr);
        const QIcon icon = window->icon();
        ASSERT_FALSE(icon.isNull());
        // The .ico's sizes, and the PNG set's 128 px, which the .ico has not.
        for (const int size : kIcoSizes + QList<int> { 128 }) {
            EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size))) << size;
        }
        // The small size is the image drawn for it, not a larger one scaled down.
        QImageReader reader(kBundle.filePath(TrayManagerWrapper::kIconAsset));
        QImage drawn16;
        do {
            drawn16 = reader.read();
        } while (drawn16.width() != 16 && reader.jumpToNextImage());
        // The loop also ends when the images run out, so the width has to be checked again.
        ASSERT_EQ(drawn16.width(), 16);
        EXPECT_EQ(icon.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32),
            drawn16.convertToFormat(QImage::Format_ARGB32));
    }

    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    // With neither the .ico nor a PNG present, nothing is added and the icon stays null.
    EXPECT_TRUE(programicon::load(empty.path()).isNull());
    ShellUi ui { logger, clock };
    QQuickWindow *window = ui.load(empty.path());
    ASSERT_NE(window, nullptr) << "the window loads without its icon";
    EXPECT_TRUE(window->icon().isNull());
}
} // namespace
