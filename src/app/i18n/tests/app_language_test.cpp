// The language the screens speak: which catalogue a system locale reads, the choice kept in
// the preferences, and the translator it installs.

#include "app/core/app_logger.h"
#include "app/i18n/app_language.h"
#include "app/utils/shared_preferences_util.h"
#include "manual_clock.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{
QString tray(const char *text) { return QCoreApplication::translate("TrayManagerWrapper", text); }

TEST(AppLanguage, ReadsTheCatalogueOfTheSystemsLocale)
{
    const struct {
        const char *locale;
        const char *language;
    } cases[] = {
        { "zh_CN", "zh_CN" },
        { "zh_SG", "zh_CN" },
        { "zh", "zh_CN" },
        { "zh_Hans_HK", "zh_CN" },
        { "zh_TW", "zh_TW" },
        { "zh_HK", "zh_TW" },
        { "zh_MO", "zh_TW" },
        { "zh_Hant_CN", "zh_TW" },
        { "en_US", "en" },
        { "en_GB", "en" },
        { "de_DE", "en" },
        { "ja_JP", "en" },
        { "C", "en" },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(AppLanguage::forLocale(QLocale(QString::fromLatin1(c.locale))), QString::fromLatin1(c.language))
            << c.locale;
    }
}

class AppLanguageChoice : public ::testing::Test
{
protected:
    SharedPreferencesUtil &preferences()
    {
        if (!m_preferences) {
            m_preferences = std::make_unique<SharedPreferencesUtil>(
                dir.filePath(QStringLiteral("prefs.ini")), std::make_unique<OwnerOnlyFileProtector>(), logger);
        }
        return *m_preferences;
    }

    QTemporaryDir dir;
    ManualClock clock;
    AppLogger logger { clock };

private:
    std::unique_ptr<SharedPreferencesUtil> m_preferences;
};

TEST_F(AppLanguageChoice, FollowsTheSystemUntilTheUserChoosesAndKeepsTheChoice)
{
    {
        AppLanguage language(&preferences(), QLocale(QStringLiteral("zh_TW")));
        EXPECT_EQ(language.choice(), AppLanguage::kSystem);
        EXPECT_EQ(language.active(), AppLanguage::kTraditional);
        EXPECT_EQ(tray("显示窗口"), QStringLiteral("顯示視窗"));

        QSignalSpy changed(&language, &AppLanguage::changed);
        language.choose(AppLanguage::kEnglish);
        EXPECT_EQ(changed.size(), 1);
        EXPECT_EQ(language.active(), AppLanguage::kEnglish);
        EXPECT_EQ(tray("显示窗口"), QStringLiteral("Show window"));
        EXPECT_EQ(preferences().getString(AppLanguage::kPreferenceKey), QStringLiteral("en"));

        language.choose(AppLanguage::kSimplified);
        // The source language: no translator at all.
        EXPECT_EQ(tray("显示窗口"), QStringLiteral("显示窗口"));
        EXPECT_EQ(preferences().getString(AppLanguage::kPreferenceKey), QStringLiteral("zh_CN"));
    }
    // The next start: the stored choice, whatever the system says.
    {
        AppLanguage language(&preferences(), QLocale(QStringLiteral("en_US")));
        EXPECT_EQ(language.choice(), AppLanguage::kSimplified);
        EXPECT_EQ(tray("退出"), QStringLiteral("退出"));
        // Back to the system: nothing stored, the system's language at once.
        language.choose(AppLanguage::kSystem);
        EXPECT_EQ(language.active(), AppLanguage::kEnglish);
        EXPECT_EQ(tray("退出"), QStringLiteral("Exit"));
        EXPECT_FALSE(preferences().containsKey(AppLanguage::kPreferenceKey));
    }
    // A language gone with its translator: the texts read as written.
    EXPECT_EQ(tray("退出"), QStringLiteral("退出"));
}

TEST_F(AppLanguageChoice, AStoredValueItDoesNotKnowIsTheSystemsLanguage)
{
    ASSERT_TRUE(preferences().setString(AppLanguage::kPreferenceKey, QStringLiteral("fr")));
    AppLanguage language(&preferences(), QLocale(QStringLiteral("zh_HK")));
    EXPECT_EQ(language.choice(), AppLanguage::kSystem);
    EXPECT_EQ(language.active(), AppLanguage::kTraditional);
    language.choose(QStringLiteral("klingon"));
    EXPECT_EQ(language.choice(), AppLanguage::kSystem);
    EXPECT_FALSE(preferences().containsKey(AppLanguage::kPreferenceKey));
}
} // namespace
