/*
 * Chooses the interface language and keeps at most one translator of its own installed. The
 * constructor reads the stored choice and choose changes it; both go through apply, which resolves
 * kSystem to a real language, swaps the translator and emits changed. m_choice holds what was
 * asked for, m_active the language it resolved to.
 */
#include "app_language.h"

#include "app/base/log_sink.h"
#include "app/utils/shared_preferences_util.h"

#include <QCoreApplication>

namespace
{
// Where the build embeds the catalogues (src/app/i18n/CMakeLists.txt).
const QString kCatalogueDirectory = QStringLiteral(":/i18n");

// kSystem is not listed, but callers turn whatever is not known into kSystem, so it comes out
// unchanged.
bool known(const QString &language)
{
    return language == AppLanguage::kSimplified || language == AppLanguage::kTraditional
        || language == AppLanguage::kEnglish;
}
} // namespace

AppLanguage::AppLanguage(SharedPreferencesUtil *preferences, QLocale system, LogSink *log, QObject *parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_system(std::move(system))
    , m_log(log)
{
    if (m_preferences) {
        const QString stored = m_preferences->getString(kPreferenceKey).value_or(kSystem);
        m_choice = known(stored) ? stored : kSystem;
    }
    apply();
}

AppLanguage::~AppLanguage()
{
    if (m_translator) {
        QCoreApplication::removeTranslator(m_translator.get());
    }
}

QString AppLanguage::forLocale(const QLocale &locale)
{
    if (locale.language() != QLocale::Chinese) {
        return kEnglish;
    }
    // The script outranks the territory: Traditional script with mainland China still gives
    // kTraditional. The territory decides only when the script is neither of the two.
    if (locale.script() == QLocale::TraditionalChineseScript) {
        return kTraditional;
    }
    if (locale.script() == QLocale::SimplifiedChineseScript) {
        return kSimplified;
    }
    switch (locale.territory()) {
    case QLocale::Taiwan:
    case QLocale::HongKong:
    case QLocale::Macao:
        return kTraditional;
    default:
        return kSimplified;
    }
}

QStringList AppLanguage::choices() { return { kSystem, kSimplified, kTraditional, kEnglish }; }

QString AppLanguage::nativeName(const QString &language)
{
    // Each language in its own words, as language menus show them; "system" in the one shown.
    if (language == kSimplified) {
        return QStringLiteral("简体中文");
    }
    if (language == kTraditional) {
        return QStringLiteral("繁體中文");
    }
    if (language == kEnglish) {
        return QStringLiteral("English");
    }
    return QCoreApplication::translate("AppLanguage", "跟随系统");
}

void AppLanguage::choose(const QString &choice)
{
    const QString wanted = known(choice) ? choice : kSystem;
    if (m_preferences) {
        if (wanted == kSystem) {
            // A missing key stands for kSystem; the constructor's value_or reads it back that way.
            m_preferences->remove(kPreferenceKey);
        } else {
            m_preferences->setString(kPreferenceKey, wanted);
        }
    }
    // Checked after the preference is written, so an unknown stored value, read as kSystem, is
    // cleared even when kSystem is chosen again.
    if (wanted == m_choice) {
        return;
    }
    m_choice = wanted;
    apply();
}

void AppLanguage::apply()
{
    const QString language = m_choice == kSystem ? forLocale(m_system) : m_choice;
    // The old translator goes first, so a failed load shows the source texts and not the previous
    // language.
    if (m_translator) {
        QCoreApplication::removeTranslator(m_translator.get());
        m_translator.reset();
    }
    // Simplified Chinese is the source: no catalogue.
    if (language != kSimplified) {
        auto translator = std::make_unique<QTranslator>();
        if (translator->load(QStringLiteral("kelmar_") + language, kCatalogueDirectory)
            && QCoreApplication::installTranslator(translator.get())) {
            // installTranslator takes no ownership, so the member must keep the translator alive
            // while it is installed.
            m_translator = std::move(translator);
        } else if (m_log) {
            m_log->warning(QStringLiteral("无法加载界面语言 %1 的目录，界面将显示原文").arg(language));
        }
    }
    m_active = language;
    if (m_log) {
        m_log->info(QStringLiteral("界面语言: %1（%2）")
                        .arg(language,
                            m_choice == kSystem ? QStringLiteral("跟随系统 %1").arg(m_system.name())
                                                : QStringLiteral("用户选择")));
    }
    // Emitted last, so slots that rebuild their texts already get the new translator. The emission
    // from the constructor comes before anyone can connect.
    Q_EMIT changed();
}
