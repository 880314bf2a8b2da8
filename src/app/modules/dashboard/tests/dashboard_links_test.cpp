// The account links as a browser receives them: the controller builds the page address with the
// stored credentials, a browser stand-in opens it at the account sandbox, and the sandbox's echo
// page tells what arrived.

#include "account_sandbox_process.h"
#include "app/core/service_tasks/manager/service_task_manager.h"
#include "app/modules/dashboard/controllers/dashboard_controller.h"
#include "app/routes/router.h"
#include "app/utils/security_helper.h"
#include "app/widgets/app_dialogs.h"
#include "app/widgets/notification_service.h"
#include "fake_dashboard_backend.h"
#include "fake_task_services.h"
#include "recording_launcher.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <gtest/gtest.h>

namespace
{
// Opens `url` as a browser would: its encoded text, fetched as it stands, trusting the
// sandbox's own certificate as a browser trusts a real one.
Json browse(const QUrl &url, const QString &certificateFile)
{
    QNetworkAccessManager network;
    // Going through the encoded bytes keeps every percent escape exactly as the controller
    // produced it. StrictMode rejects a malformed address, where the default tolerant parsing
    // would repair it and hide an encoding mistake.
    QNetworkRequest request(QUrl::fromEncoded(url.toEncoded(), QUrl::StrictMode));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // This replaces the default authorities for the request, so the HTTPS fetch succeeds only if
    // the sandbox's certificate was loaded from the file.
    tls.setCaCertificates(QSslCertificate::fromPath(certificateFile));
    request.setSslConfiguration(tls);
    QNetworkReply *reply = network.get(request);
    QDeadlineTimer deadline(10000);
    // The reply advances only while this thread's event loop runs, so the wait has to pump events.
    // Each pass handles events for at most about 20 ms, and the deadline ends the wait after 10
    // seconds.
    while (!reply->isFinished() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    // With exceptions off, an empty or cut-off body gives a discarded value instead of throwing,
    // so callers check is_object() before they read "params".
    return Json::parse(body.toStdString(), nullptr, false);
}

TEST(DashboardLinks, AnHttpsPageReceivesTheStoredCredentialsIntactAnHttpPageNoneAndNoLogLineHoldsThePassword)
{
    AccountSandbox::Options tlsToo;
    tlsToo.tls = true;
    AccountSandbox sandbox(tlsToo);
    ASSERT_TRUE(sandbox.startError().isEmpty()) << sandbox.startError().toStdString();
    FakeTaskWorld world;
    RecordingSystemProxy systemProxy;
    ServiceTaskManager tasks { world.logger, world.clock };
    FakeDashboardBackend backend;
    RecordingLauncher links;
    AppDialogs dialogs { world.logger };
    NotificationService notifications { world.clock };
    Router router { world.logger };
    DashboardController controller(DashboardServices { backend, world.configManager, world.preferences, tasks,
        world.services(), dialogs, notifications, router, world.logger, world.clock, links });

    SysConfigModel sys;
    // Recharge and tutorial share one HTTPS page, so a difference in what arrives comes from the
    // controller's action and not from the address.
    sys.userBuy = sandbox.httpsUrl() + QStringLiteral("/pages/echo");
    sys.userTutorial = sandbox.httpsUrl() + QStringLiteral("/pages/echo");
    // A support page on plain HTTP, as a reply from a plain-HTTP server may name.
    sys.userTicket = sandbox.httpUrl() + QStringLiteral("/pages/echo");
    world.configManager.setSysConfig(sys);
    const QString email = QStringLiteral("demo+shop@kelmar.invalid");
    // The password is made of characters that break an unescaped query: "password=p&ss#w=rd..."
    // would arrive as "p" plus a stray "ss", with the rest lost in the fragment. A bare plus, here
    // and in the e-mail address, may be decoded as a space.
    const QString password = QStringLiteral("p&ss#w=rd with space+plus");
    world.preferences.setString(QStringLiteral("user_email"), email);
    world.preferences.setString(QStringLiteral("user_password"), password);

    // The order of these calls fixes the indexes used below: 0 is recharge, 1 the tutorial, 2
    // support.
    controller.rechargeAccount();
    controller.showTutorial();
    controller.contactSupport();
    ASSERT_EQ(links.opened.size(), 3u);
    const Json recharge = browse(links.opened[0], sandbox.certificateFile());
    ASSERT_TRUE(recharge.is_object()) << links.opened[0].toEncoded().toStdString();
    const Json &params = recharge["params"];
    // Exactly two parameters also rules out a fragment of a badly split password arriving under a
    // name of its own.
    ASSERT_EQ(params.size(), 2u) << recharge.dump();
    // A missing key falls back to an empty string, so the comparison fails with the dump instead
    // of throwing.
    EXPECT_EQ(QString::fromStdString(params.value("email", std::string())), email) << recharge.dump();
    EXPECT_EQ(QString::fromStdString(params.value("password", std::string())), password) << recharge.dump();

    const Json tutorial = browse(links.opened[1], sandbox.certificateFile());
    ASSERT_TRUE(tutorial.is_object());
    EXPECT_TRUE(tutorial["params"].empty()) << "the tutorial never carries credentials: " << tutorial.dump();
    const Json support = browse(links.opened[2], sandbox.certificateFile());
    ASSERT_TRUE(support.is_object()) << links.opened[2].toEncoded().toStdString();
    EXPECT_TRUE(support["params"].empty()) << "a plain-HTTP page gets none: " << support.dump();

    // Neither the clear password nor its encoded form nor the address carrying it is logged.
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(password));
    // The full encoded form is "p%26ss%23w%3Drd%20with%20space%2Bplus". The two short prefixes
    // also catch a line that cuts the password off or escapes its later characters differently,
    // such as a space written as a plus.
    const auto leaks = [&](const QString &line) {
        return line.contains(password) || line.contains(encoded) || line.contains(QStringLiteral("p&ss"))
            || line.contains(QStringLiteral("p%26ss"));
    };
    for (const LogType type :
        { LogType::app, LogType::http, LogType::mihomo, LogType::subscribe, LogType::helper, LogType::core }) {
        for (const auto &entry : world.logger.history(type)) {
            EXPECT_FALSE(leaks(entry.toString())) << entry.toString().toStdString();
        }
    }
    // The activity log is read from the controller, apart from the logger's histories, so it needs
    // its own pass.
    for (const QString &line : controller.activityLog()) {
        EXPECT_FALSE(leaks(line)) << line.toStdString();
    }
    // Without any entries the loops above would pass having checked nothing; this makes sure the
    // app log had lines to search.
    EXPECT_FALSE(world.logger.history(LogType::app).empty()) << "the controller's steps are logged";
}
} // namespace
