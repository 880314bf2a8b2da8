#pragma once

#include "account_sandbox_process.h"
#include "manual_clock.h"

#include "app/core/app_config_manager.h"
#include "app/core/app_logger.h"
#include "app/core/path_manager.h"
#include "app/network/error_dialog_presenter.h"
#include "app/network/error_handler_service.h"
#include "app/network/http_client.h"
#include "app/services/api_service.h"
#include "app/utils/shared_preferences_util.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>

#include <memory>
#include <vector>

// A clock whose sleeps return at once and only move its own time forward; it remembers what
// was asked, so a test can see the one-second pauses without spending them.
class InstantClock final : public Clock
{
public:
    [[nodiscard]] QDateTime now() const override { return m_now; }
    QCoro::Task<> sleep(std::chrono::milliseconds duration) override
    {
        m_sleeps.push_back(duration);
        m_now = m_now.addMSecs(duration.count());
        co_return;
    }
    [[nodiscard]] const std::vector<std::chrono::milliseconds> &sleeps() const { return m_sleeps; }

private:
    QDateTime m_now = QDateTime(QDate(2025, 3, 5), QTime(10, 0));
    std::vector<std::chrono::milliseconds> m_sleeps;
};

// Stands in for the system's protection: reversible, and visibly not the clear text.
class SealingProtector final : public ValueProtector
{
public:
    // While `*refusing` holds, every value is refused, as a locked key service would.
    explicit SealingProtector(const bool *refusing = nullptr)
        : m_refusing(refusing)
    {
    }
    std::optional<QString> protect(const QString &, const QString &value) override
    {
        if (m_refusing && *m_refusing) {
            return std::nullopt;
        }
        return QStringLiteral("sealed:") + QString::fromLatin1(value.toUtf8().toBase64());
    }
    std::optional<QString> unprotect(const QString &, const QString &stored) override
    {
        return stored.startsWith(QStringLiteral("sealed:"))
            ? QString::fromUtf8(QByteArray::fromBase64(stored.mid(7).toLatin1()))
            : stored;
    }

private:
    const bool *m_refusing;
};

class CountingPresenter final : public ErrorDialogPresenter
{
public:
    void showError(const QString &title, const QString &message, const QString &confirmText) override
    {
        ++shown;
        lastTitle = title;
        lastMessage = message;
        lastConfirm = confirmText;
    }
    int shown = 0;
    QString lastTitle;
    QString lastMessage;
    QString lastConfirm;
};

// The whole client stack of the account subsystem on private files: logger, preferences,
// configuration manager, error handler, HTTP client and API service.
struct AccountClient {
    explicit AccountClient(QStringList servers, HttpTimeouts timeouts = {})
        : paths(dir.path())
        , logger(dialogClock)
        , preferences(
              dir.filePath(QStringLiteral("prefs.ini")), std::make_unique<SealingProtector>(&protectionRefused), logger)
        , config(paths, logger, preferences, dialogClock)
        , errors(presenter, logger, dialogClock)
        , client(std::move(servers), preferences, errors, logger, pauseClock, timeouts)
        , api(client, preferences, config, logger)
    {
        logger.initialize(logDirectory());
        logger.setMinLogLevel(LogLevel::debug);
    }

    [[nodiscard]] QString logDirectory() const { return dir.filePath(QStringLiteral("logs")); }

    // True when a record of `type` contains `text`.
    [[nodiscard]] bool logged(LogType type, const QString &text) const
    {
        for (const auto &entry : logger.history(type)) {
            if (entry.toString().contains(text)) {
                return true;
            }
        }
        return false;
    }

    [[nodiscard]] int loggedCount(LogType type, const QString &text) const
    {
        int count = 0;
        for (const auto &entry : logger.history(type)) {
            count += entry.toString().contains(text) ? 1 : 0;
        }
        return count;
    }

    // The names of the files below the private directory that contain any of `secrets`.
    [[nodiscard]] QStringList filesContaining(const QStringList &secrets) const
    {
        QStringList found;
        QDirIterator it(dir.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (!file.open(QIODevice::ReadOnly)) {
                continue;
            }
            const QByteArray content = file.readAll();
            for (const auto &secret : secrets) {
                if (!secret.isEmpty() && content.contains(secret.toUtf8())) {
                    found.append(QDir(dir.path()).relativeFilePath(file.fileName()));
                }
            }
        }
        return found;
    }

    // Lets queued work (the error dialog runs after the current frame) happen.
    static void settle() { QCoreApplication::processEvents(); }

    QTemporaryDir dir;
    // The protected store refuses every value while this is set.
    bool protectionRefused = false;
    ManualClock dialogClock;
    InstantClock pauseClock;
    PathManager paths;
    AppLogger logger;
    SharedPreferencesUtil preferences;
    AppConfigManager config;
    CountingPresenter presenter;
    ErrorHandlerService errors;
    HttpClient client;
    ApiService api;
};

// Eight entries, all the sandbox's plain-HTTP address.
inline QStringList allSandbox(const AccountSandbox &sandbox)
{
    QStringList servers;
    for (int i = 0; i < 8; ++i) {
        servers.append(sandbox.httpUrl());
    }
    return servers;
}
