// Reading a name's leading region flag, and telling whether a font draws flags itself.
#include "app/widgets/region_flags.h"

#include <QFile>
#include <QFontDatabase>

#include <gtest/gtest.h>

namespace
{
struct NameCase {
    const char16_t *name;
    const char *region;
    const char16_t *rest;
};
} // namespace

TEST(RegionFlag, ANameGivesUpItsLeadingFlagAndNothingElse)
{
    const NameCase cases[] = {
        { u"🇭🇰 香港 01", "hk", u"香港 01" },
        { u"🇯🇵日本", "jp", u"日本" },
        { u"🇺🇸", "us", u"" },
        { u"🇸🇬  \t新加坡", "sg", u"新加坡" },
        // A second flag stays part of the rest.
        { u"🇩🇪🇫🇷 双节点", "de", u"🇫🇷 双节点" },
        // No flag: a flag later in the name, a lone letter, other emoji, plain and empty text.
        { u"香港 🇭🇰", "", u"香港 🇭🇰" },
        { u"🇭 半个", "", u"🇭 半个" },
        { u"🇭", "", u"🇭" },
        { u"🎮 游戏", "", u"🎮 游戏" },
        { u"HK 01", "", u"HK 01" },
        { u"", "", u"" },
        // A high surrogate cut off at the end of the text.
        { u"🇭\xD83C", "", u"🇭\xD83C" },
    };
    for (const NameCase &c : cases) {
        const QString name = QString::fromUtf16(c.name);
        EXPECT_EQ(regionflag::leadingRegion(name), QString::fromLatin1(c.region)) << name.toStdString();
        EXPECT_EQ(regionflag::afterLeadingFlag(name), QString::fromUtf16(c.rest)) << name.toStdString();
    }
}

TEST(RegionFlag, OnlyAFontWithFlagGlyphsJoinsTheTwoLetters)
{
    const int emoji = QFontDatabase::addApplicationFont(QStringLiteral(KELMAR_EMOJI_FONT));
    ASSERT_GE(emoji, 0) << "scripts/setup installs fonts-noto-color-emoji";
    const QString emojiFamily = QFontDatabase::applicationFontFamilies(emoji).value(0);

    // Without the system's fallbacks, so that the font alone answers.
    const auto alone = [](const QString &family) {
        QFont font(family);
        font.setStyleStrategy(QFont::NoFontMerging);
        return font;
    };
    EXPECT_TRUE(regionflag::fontJoinsFlags(alone(emojiFamily)));
    EXPECT_FALSE(regionflag::fontJoinsFlags(alone(QStringLiteral("DejaVu Sans"))));
}

// The images are built in for the regions the colour font has.
TEST(RegionFlags, TheImageOfAFlagIsBuiltInForEveryRegionTheColourFontHas)
{
    const RegionFlags flags(nullptr);
    EXPECT_EQ(flags.imageFor(QStringLiteral("🇭🇰 香港")), QStringLiteral("qrc:/Kelmar/Widgets/flags/hk.png"));
    for (const char *region : { "hk", "jp", "sg", "us", "de", "tw", "gb" }) {
        EXPECT_TRUE(QFile::exists(QStringLiteral(":/Kelmar/Widgets/flags/%1.png").arg(QLatin1String(region))))
            << region;
    }
    // "🇦🇦" names no region: the font has no flag for it, so the letters stay.
    EXPECT_TRUE(flags.imageFor(QStringLiteral("🇦🇦 无")).isEmpty());
    EXPECT_TRUE(flags.imageFor(QStringLiteral("香港")).isEmpty());
}
