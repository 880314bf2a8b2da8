// Whole-process start-up of the client next to a bare Qt Quick Material window: time from
// process start to the console line of the first frame, and resident memory a few seconds
// later. The two programs run alternately, each run in the other order, so that load on the
// machine falls on both; the figures are medians over the runs.
//
//   startup_bench [--runs N] [--settle-ms MS] [--app-dir DIR] [--bare PROGRAM]

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace
{
struct Sample {
    double firstFrameMs = 0;
    double rssMb = 0;
};

// One program to start: where it runs, with which home, and the line that marks its first frame.
struct Subject {
    QString name;
    QString program;
    QString workingDirectory;
    QString home;
    QByteArray firstFrameLine;
};

std::optional<double> residentMb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            const QByteArray kb = line.mid(6).trimmed().split(' ').value(0);
            return kb.toDouble() / 1024.0;
        }
    }
    return std::nullopt;
}

QProcessEnvironment environmentFor(const Subject &subject)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Offscreen unless a display was chosen; the software renderer either way, as in the tests.
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM"))) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }
    env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    env.insert(QStringLiteral("HOME"), subject.home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), subject.home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), subject.home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), subject.home + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), subject.home);
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    return env;
}

std::optional<Sample> runOnce(const Subject &subject, int settleMs)
{
    QProcess process;
    process.setProcessEnvironment(environmentFor(subject));
    process.setWorkingDirectory(subject.workingDirectory);
    process.setProcessChannelMode(QProcess::MergedChannels);

    QElapsedTimer timer;
    timer.start();
    process.start(subject.program, {});
    QByteArray output;
    std::optional<double> firstFrame;
    while (!firstFrame && timer.elapsed() < 60000 && process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(5);
        output += process.readAll();
        if (output.contains(subject.firstFrameLine)) {
            firstFrame = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        }
    }
    std::optional<double> rss;
    if (firstFrame) {
        // Keep reading so that the program never blocks on a full pipe while it settles.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < settleMs) {
            process.waitForReadyRead(static_cast<int>(std::max<qint64>(1, settleMs - settle.elapsed())));
            output += process.readAll();
        }
        rss = residentMb(process.processId());
    }
    process.terminate();
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    if (!firstFrame || !rss) {
        std::fprintf(stderr, "%s: no first frame (or no memory figure); its output:\n%s\n", qPrintable(subject.name),
            output.constData());
        return std::nullopt;
    }
    return Sample { *firstFrame, *rss };
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    int runs = 7;
    int settleMs = 3000;
    QString appDir = QStringLiteral(KELMAR_APP_DIR);
    QString bare = QStringLiteral(KELMAR_BARE_WINDOW);
    const QStringList arguments = application.arguments();
    for (int i = 1; i + 1 < arguments.size(); i += 2) {
        if (arguments[i] == QStringLiteral("--runs")) {
            runs = std::max(1, arguments[i + 1].toInt());
        } else if (arguments[i] == QStringLiteral("--settle-ms")) {
            settleMs = std::max(0, arguments[i + 1].toInt());
        } else if (arguments[i] == QStringLiteral("--app-dir")) {
            appDir = arguments[i + 1];
        } else if (arguments[i] == QStringLiteral("--bare")) {
            bare = arguments[i + 1];
        }
    }

    // A private copy of the program and its bundle, with its own home: the runs never touch
    // the user's files, and the build tree stays as it was.
    QTemporaryDir scratch;
    const QString kelmarDir = scratch.filePath(QStringLiteral("app"));
    QDir().mkpath(kelmarDir);
    if (QProcess::execute(QStringLiteral("cp"), { QStringLiteral("-r"), appDir + QStringLiteral("/."), kelmarDir })
        != 0) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(appDir));
        return 1;
    }
    QDir().mkpath(kelmarDir + QStringLiteral("/home/.config"));
    QDir().mkpath(scratch.filePath(QStringLiteral("bare-home/.config")));

    const Subject kelmar { QStringLiteral("kelmar"), kelmarDir + QStringLiteral("/kelmar"), kelmarDir,
        kelmarDir + QStringLiteral("/home"), QByteArrayLiteral("首帧已显示") };
    const Subject bareWindow { QStringLiteral("bare window"), bare, scratch.path(),
        scratch.filePath(QStringLiteral("bare-home")), QByteArrayLiteral("first frame") };

    // One start of each that is not counted: the client's first start sets up its data
    // directory, and both warm the page cache.
    if (!runOnce(kelmar, 0) || !runOnce(bareWindow, 0)) {
        return 1;
    }

    std::vector<double> kelmarMs, bareMs, kelmarMb, bareMb;
    std::printf("%-4s %14s %14s %14s %14s\n", "run", "kelmar ms", "bare ms", "kelmar MB", "bare MB");
    for (int run = 0; run < runs; ++run) {
        const bool kelmarFirst = run % 2 == 0;
        std::optional<Sample> a = runOnce(kelmarFirst ? kelmar : bareWindow, settleMs);
        std::optional<Sample> b = runOnce(kelmarFirst ? bareWindow : kelmar, settleMs);
        if (!a || !b) {
            return 1;
        }
        const Sample &k = kelmarFirst ? *a : *b;
        const Sample &w = kelmarFirst ? *b : *a;
        kelmarMs.push_back(k.firstFrameMs);
        bareMs.push_back(w.firstFrameMs);
        kelmarMb.push_back(k.rssMb);
        bareMb.push_back(w.rssMb);
        std::printf("%-4d %14.1f %14.1f %14.1f %14.1f\n", run + 1, k.firstFrameMs, w.firstFrameMs, k.rssMb, w.rssMb);
        std::fflush(stdout);
    }

    const double kMs = median(kelmarMs), wMs = median(bareMs), kMb = median(kelmarMb), wMb = median(bareMb);
    std::printf("\nmedians over %d runs (QT_QUICK_BACKEND=software, QT_QPA_PLATFORM=%s)\n", runs,
        qPrintable(environmentFor(kelmar).value(QStringLiteral("QT_QPA_PLATFORM"))));
    std::printf("first frame:            kelmar %8.1f ms, bare window %8.1f ms, ratio %.2f (goal <= 1.25)\n", kMs, wMs,
        kMs / wMs);
    std::printf("resident memory %.0f s later: kelmar %6.1f MB, bare window %6.1f MB, ratio %.2f (goal <= 1.20)\n",
        settleMs / 1000.0, kMb, wMb, kMb / wMb);
    return 0;
}
