// kelmar-screenshots <output directory>
//
// Shows each screen and dialog of the app shell in the real window, at the window's real
// size, and writes <screen>-<state>.png for each. The screens run on their own: no core and
// no account service are needed to draw them.
#include "app/core/app_logger.h"
#include "app/core/async.h"
#include "app/core/clock.h"
#include "app/modules/home/controllers/home_controller.h"
#include "app/routes/controller_registry.h"
#include "app/routes/router.h"
#include "app/shell/main_window.h"
#include "app/shell/shell_ui.h"
#include "app/widgets/app_dialogs.h"
#include "app/widgets/notification_service.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTextStream>
#include <QTimer>

#include <functional>
#include <vector>

namespace
{
// Long enough for transitions and the dialog's fade-in to finish.
constexpr int kSettleMs = 600;

void settle()
{
    QEventLoop loop;
    QTimer::singleShot(kSettleMs, &loop, &QEventLoop::quit);
    loop.exec();
}

bool save(QQuickWindow &window, const QDir &out, const QString &name)
{
    settle();
    const QImage image = window.grabWindow();
    const QString file = out.filePath(name + QStringLiteral(".png"));
    const bool saved = !image.isNull() && image.save(file);
    QTextStream(stdout) << (saved ? "wrote " : "FAILED ") << file << '\n';
    return saved;
}

// Closes whatever dialog is open, as a dismissal would.
void closeDialog(AppDialogs &dialogs)
{
    const int id = dialogs.current().value(QStringLiteral("id")).toInt();
    if (id > 0) {
        dialogs.closed(id);
    }
}

QCoro::Task<> showDialog(std::function<QCoro::Task<AppDialogs::Choice>()> open) { (void)co_await open(); }
} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots"));
    QDir().mkpath(out.absolutePath());

    AppLogger logger(Clock::system());
    ShellUi ui(logger, Clock::system());
    QQuickWindow *window = ui.load(QStringLiteral(KELMAR_BUNDLE_DIR));
    if (!window) {
        QTextStream(stderr) << "the window could not be loaded\n";
        return 1;
    }
    window->resize(mainwindow::kWidth, mainwindow::kHeight);
    window->setFlags(Qt::Window | Qt::FramelessWindowHint);
    window->show();

    AppDialogs &dialogs = ui.dialogs();
    const AppDialogs::Action none;
    bool ok = true;
    const auto shot = [&](const char *name) { ok = save(*window, out, QString::fromLatin1(name)) && ok; };
    const auto dialogShot = [&](const char *name, std::function<QCoro::Task<AppDialogs::Choice>()> open) {
        async::startDetached(showDialog(std::move(open)), QStringLiteral("截图对话框失败"));
        shot(name);
        closeDialog(dialogs);
        settle();
    };

    ui.router().replaceAll(Router::kWelcome);
    shot("welcome-spinner");
    // Without the account service the login screens draw their empty forms.
    ui.router().replaceAll(Router::kLogin);
    shot("login-empty");
    ui.router().push(Router::kRegister);
    shot("register-empty");

    ui.router().replaceAll(Router::kHome);
    auto *home = ui.controllers().find<HomeController>();
    shot("home-dashboard-tab");
    home->changePage(1);
    shot("home-connections-tab");
    home->changePage(2);
    shot("home-settings-tab");
    home->changePage(0);

    dialogShot("dialog-error", [&] {
        return dialogs.showError(
            QStringLiteral("无法连接到服务器，请检查网络后重试"), QStringLiteral("连接失败"), QString(), none);
    });
    dialogShot("dialog-confirmation", [&] {
        return dialogs.showConfirmation(QStringLiteral("取消"), QStringLiteral("确定"),
            QStringLiteral("确定要退出登录吗？"), none, none, QStringLiteral("退出登录"));
    });
    dialogShot("dialog-confirm-restart", [&] {
        return dialogs.showConfirmDialog(QStringLiteral("取消"), QStringLiteral("代理内核未运行，是否手动重启？"), none,
            none, QStringLiteral("内核异常"));
    });
    const QString notes = QStringLiteral("1. 修复了若干问题\n2. 提升连接稳定性\n3. 优化界面显示");
    dialogShot(
        "dialog-update-forced", [&] { return dialogs.showUpdateDialog(true, none, notes, QStringLiteral("2.1.0")); });
    dialogShot("dialog-update-optional",
        [&] { return dialogs.showUpdateDialog(false, none, notes, QStringLiteral("2.1.0")); });

    NotificationService::Notification error;
    error.title = QStringLiteral("错误");
    error.message = QStringLiteral("获取节点列表失败，请重试");
    error.backgroundColor = QStringLiteral("#F44336");
    ui.notifications().show(error);
    shot("notification-error");

    return ok ? 0 : 1;
}
