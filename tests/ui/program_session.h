#pragma once

// The in-process program driven as a user would: sign in at the account sandbox through the
// login screen and press the power button. Each step answers whether it got there, so the
// tests assert on it.

#include "account_sandbox_process.h"
#include "app/modules/dashboard/controllers/dashboard_controller.h"
#include "app/routes/controller_registry.h"
#include "program_harness.h"

struct ProgramSession {
    explicit ProgramSession(Program &running)
        : program(running)
        , window(running.application->ui().window())
    {
    }

    [[nodiscard]] QQuickItem *item(const char *name) const
    {
        return window ? quick::find(*window, QString::fromUtf8(name)) : nullptr;
    }

    [[nodiscard]] bool reaches(const QString &route, int ms = 20000) const
    {
        return quick::waitUntil([&] { return program.application->ui().router().currentRoute() == route; }, ms);
    }

    // Signs in with the sandbox's demo account; the dashboard once it has settled, or null.
    DashboardController *signIn() const
    {
        if (!window || !reaches(QStringLiteral("/login")) || !quick::settled(*window)
            || !quick::typeInto(*window, item("loginEmailField"), AccountSandbox::kDemoEmail)
            || !quick::typeInto(*window, item("loginPasswordField"), AccountSandbox::kDemoPassword)) {
            return nullptr;
        }
        quick::click(*window, item("loginButton"));
        if (!reaches(QStringLiteral("/home")) || !quick::settled(*window)) {
            return nullptr;
        }
        auto *dashboard = program.application->ui().controllers().find<DashboardController>();
        const bool settled = dashboard
            && quick::waitUntil(
                [&] { return !dashboard->isInitializing() && quick::shown(item("powerButtonArea")); }, 20000);
        return settled ? dashboard : nullptr;
    }

    // Presses the power button and waits until the proxy runs.
    bool startProxy(DashboardController &dashboard) const
    {
        quick::click(*window, item("powerButtonArea"));
        return quick::waitUntil([&] { return dashboard.isRunning(); }, 60000);
    }

    // What to print when a step did not get there: the dashboard's activity and the app log's
    // last records.
    [[nodiscard]] std::string story(const DashboardController &dashboard) const
    {
        QStringList lines = dashboard.activityLog();
        const auto &records = program.logger.history(LogType::app);
        const std::size_t from = records.size() > 60 ? records.size() - 60 : 0;
        for (std::size_t i = from; i < records.size(); ++i) {
            lines.append(records[i].toString());
        }
        return lines.join(QLatin1Char('\n')).toStdString();
    }

    Program &program;
    QQuickWindow *window;
};
