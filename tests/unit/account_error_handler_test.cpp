// The network-error dialog: shown after the current frame, at most once in 3000 ms.

#include "app/core/app_logger.h"
#include "app/network/error_dialog_presenter.h"
#include "app/network/error_handler_service.h"
#include "app/network/http_exception.h"
#include "manual_clock.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace
{
using namespace std::chrono_literals;

// Stands in for the dialog. Each call becomes one "title|message|confirm" string, so a test can
// check both how many dialogs came up and their exact texts.
class RecordingPresenter final : public ErrorDialogPresenter
{
public:
    void showError(const QString &title, const QString &message, const QString &confirmText) override
    {
        shown.append(title + QLatin1Char('|') + message + QLatin1Char('|') + confirmText);
    }
    QStringList shown;
};

struct Handler {
    ManualClock clock;
    AppLogger logger { clock };
    RecordingPresenter presenter;
    ErrorHandlerService service { presenter, logger, clock };
    const HttpException timeout { QStringLiteral("请求超时"), HttpErrorType::timeout };

    // A suppressed error leaves no trace in the presenter, so the tests count the log records
    // whose message says that a repeat was ignored.
    int ignoredLines() const
    {
        int count = 0;
        for (const auto &entry : logger.history(LogType::app)) {
            count += entry.message == QStringLiteral("忽略短时间内的重复错误提示") ? 1 : 0;
        }
        return count;
    }
};

TEST(ErrorHandlerService, ShowsTheDialogAfterTheCurrentFrame)
{
    Handler h;
    h.service.handleHttpError(h.timeout);
    // The call only queues the dialog. It appears once the event loop runs, which processEvents
    // does below.
    EXPECT_TRUE(h.presenter.shown.isEmpty());
    QCoreApplication::processEvents();
    ASSERT_EQ(h.presenter.shown.size(), 1);
    EXPECT_EQ(
        h.presenter.shown.first(), QStringLiteral("网络连接错误|无法连接到服务器，请检查网络连接或稍后再试|知道了"));
    // The manual clock has not moved since the call, so the times can be compared for equality.
    EXPECT_EQ(h.service.lastShown(), h.clock.now());
    ASSERT_FALSE(h.logger.history(LogType::app).empty());
    EXPECT_EQ(h.logger.history(LogType::app).front().message, QStringLiteral("网络请求错误"));
    EXPECT_TRUE(h.logger.history(LogType::app).front().error->contains(QStringLiteral("请求超时")));
}

TEST(ErrorHandlerService, SuppressesRepeatsForThreeSeconds)
{
    struct Step {
        std::chrono::milliseconds advance;
        int shownAfter;
    };
    // From the first dialog: 1 s later, exactly 3000 ms later (still quiet), 1 ms more.
    const Step steps[] = { { 0ms, 1 }, { 1000ms, 1 }, { 2000ms, 1 }, { 1ms, 2 }, { 3000ms, 2 }, { 1ms, 3 } };
    Handler h;
    // The calls fall at 0, 1000, 3000, 3001, 6001 and 6002 ms, and dialogs appear at 0, 3001 and
    // 6002. The quiet time runs from the last dialog shown: if an ignored call restarted it, the
    // one at 3001 would be dropped too.
    for (const auto &step : steps) {
        h.clock.advance(step.advance);
        h.service.handleHttpError(h.timeout);
        QCoreApplication::processEvents();
        EXPECT_EQ(h.presenter.shown.size(), step.shownAfter) << step.advance.count();
    }
    // The ignored calls are those at 1000, 3000 and 6001 ms.
    EXPECT_EQ(h.ignoredLines(), 3);
}
} // namespace
