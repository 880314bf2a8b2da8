#pragma once

#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTranslator>

#include <memory>

class LogSink;
class SharedPreferencesUtil;

// The language the screens speak. The texts are written in Simplified Chinese, the source of
// the catalogues; Traditional Chinese and English are translations embedded with the program.
// Without a choice of the user's it follows the system's locale; a choice is kept in the
// preferences and takes effect at once: the translator is replaced and `changed` tells the
// QML engines and the tray to read their texts again.
class AppLanguage : public QObject
{
    Q_OBJECT
    // "system", "zh_CN", "zh_TW" or "en": what the settings row shows.
    Q_PROPERTY(QString choice READ choice NOTIFY changed)
    // The language in effect: "zh_CN", "zh_TW" or "en".
    Q_PROPERTY(QString active READ active NOTIFY changed)

public:
    static inline const QString kSystem = QStringLiteral("system");
    static inline const QString kSimplified = QStringLiteral("zh_CN");
    static inline const QString kTraditional = QStringLiteral("zh_TW");
    static inline const QString kEnglish = QStringLiteral("en");
    static inline const QString kPreferenceKey = QStringLiteral("ui_language");

    // Applies the stored choice, or the system's language, at once. `preferences` null: nothing
    // is stored (the screenshot tool and tests pick a language for one run). With `log`, each
    // language applied is a line of the program's log.
    AppLanguage(SharedPreferencesUtil *preferences, QLocale system = QLocale::system(), LogSink *log = nullptr,
        QObject *parent = nullptr);
    ~AppLanguage() override;

    // The catalogue a locale reads: Simplified for mainland China and Singapore (and Chinese
    // without a region), Traditional for Taiwan, Hong Kong and Macao (and Traditional script
    // anywhere), English for every other language.
    [[nodiscard]] static QString forLocale(const QLocale &locale);
    // The choices the settings row offers, in its order, and each one's name in its own language.
    [[nodiscard]] static QStringList choices();
    [[nodiscard]] static QString nativeName(const QString &language);

    [[nodiscard]] QString choice() const { return m_choice; }
    [[nodiscard]] QString active() const { return m_active; }

    // Stores the choice and applies it; an unknown one is taken as "system".
    void choose(const QString &choice);

Q_SIGNALS:
    void changed();

private:
    void apply();

    SharedPreferencesUtil *m_preferences;
    QLocale m_system;
    LogSink *m_log;
    QString m_choice = kSystem;
    QString m_active;
    std::unique_ptr<QTranslator> m_translator;
};
