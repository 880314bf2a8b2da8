#pragma once

#include "account_harness.h"
#include "account_sandbox_process.h"

#include "app/routes/router.h"
#include "app/utils/port_utils.h"
#include "app/utils/url_launcher.h"
#include "app/widgets/app_dialogs.h"
#include "quick_support.h"
#include "recording_launcher.h"
#include "run_coro.h"

#include <QVariantMap>

// The login and welcome screens' services without a window: the account client over the
// sandbox, a route stack with the three routes, the dialog service (answered by `answer`),
// port probes and a link recorder.
struct ScreenHarness {
    ScreenHarness()
        : account(allSandbox(sandbox))
    {
        router.setRoutes(
            { { Router::kWelcome, {} }, { Router::kLogin, {} }, { Router::kRegister, {} }, { Router::kHome, {} } });
        QObject::connect(&dialogs, &AppDialogs::currentChanged, &dialogs, [this] {
            if (!dialogs.isShowing()) {
                return;
            }
            const ShownDialog shown = dialogs.current();
            seen.append(shown);
            if (answer.isEmpty()) {
                return;
            }
            const int id = shown.id;
            const QString choice = answer;
            // The host answers after the frame, as the QML host does.
            QMetaObject::invokeMethod(
                &dialogs,
                [this, id, choice] {
                    dialogs.choose(id, choice);
                    dialogs.closed(id);
                },
                Qt::QueuedConnection);
        });
    }

    // The texts of every dialog shown so far, as "title|message".
    [[nodiscard]] QStringList dialogTexts() const
    {
        QStringList texts;
        for (const auto &shown : seen) {
            texts.append(shown.title + QLatin1Char('|') + shown.message);
        }
        return texts;
    }

    AccountSandbox sandbox;
    AccountClient account;
    InstantClock clock;
    Router router { account.logger };
    AppDialogs dialogs { account.logger };
    PortUtils ports { account.logger, clock };
    RecordingLauncher launcher;
    // "confirm" or "cancel": how every dialog is answered; empty leaves it open.
    QString answer = QStringLiteral("confirm");
    QList<ShownDialog> seen;
};
