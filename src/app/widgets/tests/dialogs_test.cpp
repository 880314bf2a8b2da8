#include "app/core/app_logger.h"
#include "app/widgets/app_dialogs.h"
#include "app/widgets/notification_service.h"
#include "manual_clock.h"
#include "run_coro.h"

#include <QMetaProperty>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Choice = AppDialogs::Choice;

namespace
{
// What the QML host does, done by hand: press a button (or not), then report the close.
struct HostAction {
    QString press; // "confirm", "cancel", or "" for a dismissal
};

struct DialogCase {
    const char *name;
    std::function<QCoro::Task<Choice>(AppDialogs &, QStringList &)> open;
    HostAction host;
    Choice expectedChoice;
    QStringList expectedActions;
    QVariantMap expectedShown; // a subset of what the host is given, by field name
};

void pressAndClose(AppDialogs &dialogs, const HostAction &action)
{
    const int id = dialogs.current().id;
    if (!action.press.isEmpty()) {
        dialogs.choose(id, action.press);
    }
    dialogs.closed(id);
}

// The action keeps a reference to log and the bare pointer what, so the list must outlive the
// action and what should be a string literal.
AppDialogs::Action record(QStringList &log, const char *what)
{
    return [&log, what] { log << QString::fromLatin1(what); };
}

class DialogTable : public ::testing::TestWithParam<DialogCase>
{
protected:
    // The order of these members matters: the logger takes the clock and the dialogs take the
    // logger, each by reference.
    ManualClock clock;
    AppLogger logger { clock };
    AppDialogs dialogs { logger };
};

TEST_P(DialogTable, ShowsItsTextsAndRunsTheChosenActionAfterClosing)
{
    const DialogCase &c = GetParam();
    QStringList actions;
    QCoro::Task<Choice> shown = c.open(dialogs, actions);
    ASSERT_TRUE(dialogs.isShowing());
    const ShownDialog current = dialogs.current();
    for (auto it = c.expectedShown.begin(); it != c.expectedShown.end(); ++it) {
        const QMetaProperty field = ShownDialog::staticMetaObject.property(
            ShownDialog::staticMetaObject.indexOfProperty(qPrintable(it.key())));
        ASSERT_TRUE(field.isValid()) << it.key().toStdString();
        EXPECT_EQ(field.readOnGadget(&current), it.value()) << it.key().toStdString();
    }

    // Actions wait for the close: pressing alone runs nothing.
    if (!c.host.press.isEmpty()) {
        dialogs.choose(current.id, c.host.press);
        EXPECT_TRUE(actions.isEmpty());
    }
    // An action that looks at the dialog service sees the dialog closed already.
    bool closedWhenRun = true;
    QObject::connect(&dialogs, &AppDialogs::currentChanged, &dialogs, [&] { closedWhenRun = !dialogs.isShowing(); });
    dialogs.closed(current.id);

    EXPECT_EQ(runTask(std::move(shown)), c.expectedChoice);
    EXPECT_EQ(actions, c.expectedActions);
    EXPECT_TRUE(closedWhenRun);
    EXPECT_FALSE(dialogs.isShowing());
}

INSTANTIATE_TEST_SUITE_P(AppDialogs, DialogTable,
    ::testing::Values(
        DialogCase { "ErrorWithoutConfirmTextSaysOK",
            [](AppDialogs &d, QStringList &log) {
                return d.showError(QStringLiteral("网络错误"), QStringLiteral("错误"), QString(), record(log, "ok"));
            },
            { QStringLiteral("confirm") }, Choice::confirmed, { QStringLiteral("ok") },
            { { QStringLiteral("kind"), QStringLiteral("error") },
                { QStringLiteral("confirmText"), QStringLiteral("确定") },
                { QStringLiteral("title"), QStringLiteral("错误") }, { QStringLiteral("dismissible"), true } } },
        DialogCase { "ErrorDismissedRunsNothing",
            [](AppDialogs &d, QStringList &log) {
                return d.showError(QStringLiteral("m"), QStringLiteral("t"), QStringLiteral("重试"), record(log, "ok"));
            },
            { QString() }, Choice::dismissed, {}, { { QStringLiteral("confirmText"), QStringLiteral("重试") } } },
        DialogCase { "ConfirmationRunsOnlyTheConfirmAction",
            [](AppDialogs &d, QStringList &log) {
                return d.showConfirmation(QStringLiteral("取消"), QStringLiteral("退出"), QStringLiteral("确定退出？"),
                    record(log, "cancel"), record(log, "confirm"), QStringLiteral("退出登录"));
            },
            { QStringLiteral("confirm") }, Choice::confirmed, { QStringLiteral("confirm") },
            { { QStringLiteral("kind"), QStringLiteral("confirmation") },
                { QStringLiteral("cancelText"), QStringLiteral("取消") } } },
        DialogCase { "ConfirmationRunsOnlyTheCancelAction",
            [](AppDialogs &d, QStringList &log) {
                return d.showConfirmation(QStringLiteral("取消"), QStringLiteral("退出"), QStringLiteral("m"),
                    record(log, "cancel"), record(log, "confirm"), QStringLiteral("t"));
            },
            { QStringLiteral("cancel") }, Choice::cancelled, { QStringLiteral("cancel") }, {} },
        DialogCase { "ConfirmationDismissedRunsNeither",
            [](AppDialogs &d, QStringList &log) {
                return d.showConfirmation(QStringLiteral("取消"), QStringLiteral("退出"), QStringLiteral("m"),
                    record(log, "cancel"), record(log, "confirm"), QStringLiteral("t"));
            },
            { QString() }, Choice::dismissed, {}, {} },
        DialogCase { "KernelDialogConfirmsWithManualRestart",
            [](AppDialogs &d, QStringList &log) {
                return d.showConfirmDialog(QStringLiteral("取消"), QStringLiteral("内核未运行"), record(log, "cancel"),
                    record(log, "restart"), QStringLiteral("内核异常"));
            },
            { QStringLiteral("confirm") }, Choice::confirmed, { QStringLiteral("restart") },
            { { QStringLiteral("confirmText"), QStringLiteral("手动重启") } } },
        DialogCase { "ForcedUpdateHasOneButtonAndCannotBeDismissed",
            [](AppDialogs &d, QStringList &log) {
                return d.showUpdateDialog(
                    true, record(log, "update"), QStringLiteral("修复问题"), QStringLiteral("2.0.0"));
            },
            { QStringLiteral("confirm") }, Choice::confirmed, { QStringLiteral("update") },
            { { QStringLiteral("kind"), QStringLiteral("update") },
                { QStringLiteral("title"), QStringLiteral("发现新版本") }, { QStringLiteral("forced"), true },
                { QStringLiteral("dismissible"), false }, { QStringLiteral("confirmText"), QStringLiteral("立即更新") },
                { QStringLiteral("cancellable"), false },
                { QStringLiteral("latestVersion"), QStringLiteral("2.0.0") } } },
        DialogCase { "OptionalUpdateCanBePutOff",
            [](AppDialogs &d, QStringList &log) {
                return d.showUpdateDialog(false, record(log, "update"), QStringLiteral("n"), QStringLiteral("1.1"));
            },
            { QStringLiteral("cancel") }, Choice::cancelled, {},
            { { QStringLiteral("cancelText"), QStringLiteral("稍后更新") },
                { QStringLiteral("dismissible"), true } } }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(AppDialogsQueue, ASecondDialogWaitsForTheFirstToClose)
{
    ManualClock clock;
    AppLogger logger(clock);
    AppDialogs dialogs(logger);
    QStringList log;
    auto first = dialogs.showError(QStringLiteral("one"), QStringLiteral("t"), QString(), record(log, "first"));
    auto second = dialogs.showError(QStringLiteral("two"), QStringLiteral("t"), QString(), record(log, "second"));
    EXPECT_EQ(dialogs.current().message, QStringLiteral("one"));
    EXPECT_EQ(dialogs.waitingCount(), 1U);

    pressAndClose(dialogs, { QStringLiteral("confirm") });
    EXPECT_EQ(runTask(std::move(first)), Choice::confirmed);
    EXPECT_EQ(dialogs.current().message, QStringLiteral("two"));
    pressAndClose(dialogs, { QString() });
    EXPECT_EQ(runTask(std::move(second)), Choice::dismissed);
    EXPECT_EQ(log, QStringList { QStringLiteral("first") });

    // A report about a dialog that is not the one shown changes nothing.
    auto third = dialogs.showError(QStringLiteral("three"), QStringLiteral("t"), QString(), record(log, "third"));
    dialogs.closed(9999);
    EXPECT_TRUE(dialogs.isShowing());
    pressAndClose(dialogs, { QString() });
    runTask(std::move(third));
}

TEST(Notifications, QueueShowEachForItsDurationAndNeverOverlap)
{
    ManualClock clock;
    NotificationService notifications(clock);
    QStringList seen;
    QObject::connect(&notifications, &NotificationService::currentChanged, &notifications, [&] {
        seen << (notifications.current().isEmpty() ? QStringLiteral("<none>") : notifications.current().title);
    });

    NotificationService::Notification first;
    first.title = QStringLiteral("刷新成功");
    first.message = QStringLiteral("已获取3个节点");
    first.duration = 2s;
    notifications.show(first);
    notifications.show(QStringLiteral("错误"), QStringLiteral("获取节点列表失败，请重试"));
    EXPECT_EQ(notifications.current().title, QStringLiteral("刷新成功"));
    EXPECT_EQ(notifications.waitingCount(), 1U);

    clock.advance(1999ms);
    EXPECT_EQ(notifications.current().title, QStringLiteral("刷新成功"));
    clock.advance(1ms);
    EXPECT_TRUE(notifications.current().isEmpty()) << "the first goes before the next comes";
    clock.advance(NotificationService::kGap);
    EXPECT_EQ(notifications.current().title, QStringLiteral("错误"));
    EXPECT_EQ(notifications.current().durationMs, NotificationService::kDefaultDuration.count());
    clock.advance(NotificationService::kDefaultDuration);
    EXPECT_TRUE(notifications.current().isEmpty());
    EXPECT_EQ(seen,
        (QStringList {
            QStringLiteral("刷新成功"), QStringLiteral("<none>"), QStringLiteral("错误"), QStringLiteral("<none>") }));
}
} // namespace
