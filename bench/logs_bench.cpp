// The log viewer opening a large log file: the time from the screen's first frame to the file's
// last line in the viewer's model, and to the model holding its bound of lines read from
// further back, for a 50 MB file next to a 1 MB one, with the size of the text it then holds.
// The file is written once before the runs, so it is read from the page cache, as a log the
// program has just written is. It reports; it asserts nothing.

#include "app/core/app_logger.h"
#include "app/modules/logs/controllers/logs_controller.h"
#include "app/widgets/notification_service.h"
#include "log_test_files.h"
#include "manual_clock.h"
#include "recording_directory_opener.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace
{
// Records of the lengths the program writes, a tenth of them errors with a two-line stack.
QByteArray logOfSize(qint64 bytes, QString &lastLine)
{
    QByteArray out;
    out.reserve(bytes + 4096);
    for (int i = 0; out.size() < bytes; ++i) {
        const bool failing = i % 10 == 0;
        const QString line = logfiles::record(failing ? LogLevel::error : LogLevel::info,
            QStringLiteral("请求 %1: GET http://127.0.0.1:8383/api/client/v4/userinfo 完成，用时 %2 ms")
                .arg(i)
                .arg(i % 900),
            i,
            failing ? std::optional(QStringLiteral("    at HttpClient::send\n    at ApiService::userInfo"))
                    : std::nullopt);
        out += line.toUtf8() + '\n';
        lastLine = failing ? QStringLiteral("    at ApiService::userInfo") : line;
    }
    return out;
}

void OpenLogFile(benchmark::State &state)
{
    const qint64 size = state.range(0) * 1024 * 1024;
    QTemporaryDir dir;
    ManualClock clock;
    AppLogger logger { clock };
    logger.initialize(dir.filePath(QStringLiteral("logs")));
    QString lastLine;
    {
        QFile file(*logger.logFile(LogType::app));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(logOfSize(size, lastLine)) < size) {
            state.SkipWithError("the log file could not be written");
            return;
        }
    }
    ManualClock notificationClock;
    NotificationService notifications { notificationClock };
    RecordingDirectoryOpener opener;

    double toLastLines = 0;
    double toBound = 0;
    int rounds = 0;
    for (auto _ : state) {
        LogsController controller(LogsServices { logger, opener, notifications, clock });
        const LogLineModel &lines = *controller.allLines();
        QElapsedTimer timer;
        timer.start();
        controller.firstFrame();
        double lastShown = -1;
        while (lastShown < 0) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            if (lines.count() > 0 && lines.entry(lines.count() - 1).line.text == lastLine) {
                lastShown = static_cast<double>(timer.nsecsElapsed()) / 1e6;
            }
        }
        while (controller.reading()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        const double filled = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        state.SetIterationTime(lastShown / 1000.0);
        toLastLines += lastShown;
        toBound += filled;
        ++rounds;
        state.counters["lines_held"] = lines.count();
        // The held lines' text in UTF-16, the bulk of what the viewer keeps.
        state.counters["text_mb"] = static_cast<double>(lines.characterCount()) * 2 / (1024 * 1024);
    }
    state.counters["last_lines_ms"] = toLastLines / rounds;
    state.counters["bound_filled_ms"] = toBound / rounds;
    state.counters["file_mb"] = static_cast<double>(size) / (1024 * 1024);
}
BENCHMARK(OpenLogFile)->Arg(1)->Arg(50)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
