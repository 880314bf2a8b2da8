// Whole-process start-up of the client next to a bare Qt Quick Material window: time from
// process start to the console line of the first frame, and resident memory a few seconds
// later. The two programs run alternately, each run in the other order, so that load on the
// machine falls on both; the figures are medians over the runs.
//
// Beside them it starts the client without its core, to show how much of the time is the wait
// for the core, and the running dashboard, for its memory; and it splits the resident memory by
// what the pages hold.
//
//   startup_bench [--runs N] [--settle-ms MS] [--app-dir DIR] [--bare PROGRAM] [--dashboard PROGRAM]

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

namespace
{
struct Sample {
    double firstFrameMs = 0;
    double rssMb = 0;
    // Resident megabytes by what the pages hold.
    std::map<QString, double> kinds;
};

// One program to start: where it runs, with which home, and the line that marks its first frame.
struct Subject {
    QString name;
    QString program;
    QString workingDirectory;
    QString home;
    QByteArray firstFrameLine;
    // Pages mapped from under here count as the program's own in the breakdown.
    QString programDir;
    QStringList arguments = {};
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

// What a mapping of /proc/{pid}/smaps holds, for the memory breakdown.
QString kindOf(const QString &path, const QString &programDir)
{
    if (path.isEmpty() || path.startsWith(QLatin1Char('[')) || path.startsWith(QStringLiteral("/memfd:"))) {
        return QStringLiteral("anonymous (heaps, stacks, JS heap)");
    }
    if (!programDir.isEmpty() && path.startsWith(programDir)) {
        return QStringLiteral("the program and its plug-in");
    }
    if (path.contains(QStringLiteral("libQt6")) || path.contains(QStringLiteral("/qt6/"))) {
        return QStringLiteral("Qt libraries and plug-ins");
    }
    if (path.contains(QStringLiteral("libssl")) || path.contains(QStringLiteral("libcrypto"))) {
        return QStringLiteral("TLS (OpenSSL)");
    }
    if (path.contains(QStringLiteral("/fonts/"))) {
        return QStringLiteral("fonts");
    }
    return QStringLiteral("other libraries and files");
}

std::map<QString, double> residentByKind(qint64 pid, const QString &programDir)
{
    std::map<QString, double> kinds;
    QFile smaps(QStringLiteral("/proc/%1/smaps").arg(pid));
    if (!smaps.open(QIODevice::ReadOnly)) {
        return kinds;
    }
    QString kind;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2) {
            continue;
        }
        if (fields[0] == "Rss:") {
            kinds[kind] += fields[1].toDouble() / 1024.0;
        } else if (!fields[0].endsWith(':')) {
            // A mapping's header: range, permissions, offset, device, inode, then the path.
            kind = kindOf(fields.size() > 5 ? QString::fromUtf8(fields.mid(5).join(' ')) : QString(), programDir);
        }
    }
    return kinds;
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
    process.start(subject.program, subject.arguments);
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
    std::map<QString, double> kinds;
    if (firstFrame) {
        // Keep reading so that the program never blocks on a full pipe while it settles.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < settleMs) {
            process.waitForReadyRead(static_cast<int>(std::max<qint64>(1, settleMs - settle.elapsed())));
            output += process.readAll();
        }
        rss = residentMb(process.processId());
        kinds = residentByKind(process.processId(), subject.programDir);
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
    return Sample { *firstFrame, *rss, std::move(kinds) };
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
    QString dashboard = QStringLiteral(KELMAR_DASHBOARD_RUNNING);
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
        } else if (arguments[i] == QStringLiteral("--dashboard")) {
            dashboard = arguments[i + 1];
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

    // The same program and bundle without the core: start-up then skips the wait for the core
    // (its launch and the settle pause after it), which shows what the rest of start-up costs.
    const QString noCoreDir = scratch.filePath(QStringLiteral("app-without-core"));
    QDir().mkpath(noCoreDir);
    QProcess::execute(QStringLiteral("cp"), { QStringLiteral("-r"), appDir + QStringLiteral("/."), noCoreDir });
    QFile::remove(noCoreDir + QStringLiteral("/data/bundle/assets/help/libclash-helper.exe"));
    QDir().mkpath(noCoreDir + QStringLiteral("/home/.config"));
    // The client in its own language, as its users see it, whatever this machine's locale would
    // choose: chosen in its settings, so that the locale, and with it the fonts every program
    // here is given, stays the machine's.
    for (const QString &home : { kelmarDir + QStringLiteral("/home"), noCoreDir + QStringLiteral("/home") }) {
        QDir().mkpath(home + QStringLiteral("/.config/Quenlow"));
        QFile preferences(home + QStringLiteral("/.config/Quenlow/kelmar.ini"));
        if (!preferences.open(QIODevice::WriteOnly) || preferences.write("[General]\nui_language=zh_CN\n") < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(preferences.fileName()));
            return 1;
        }
    }

    std::vector<Subject> subjects {
        { QStringLiteral("kelmar"), kelmarDir + QStringLiteral("/kelmar"), kelmarDir,
            kelmarDir + QStringLiteral("/home"), QByteArrayLiteral("首帧已显示"), kelmarDir },
        { QStringLiteral("bare window"), bare, scratch.path(), scratch.filePath(QStringLiteral("bare-home")),
            QByteArrayLiteral("first frame"), QFileInfo(bare).absolutePath() },
        { QStringLiteral("kelmar, no core"), noCoreDir + QStringLiteral("/kelmar"), noCoreDir,
            noCoreDir + QStringLiteral("/home"), QByteArrayLiteral("首帧已显示"), noCoreDir },
        // The bare window with Chinese text: what the fonts of the client's script cost alone.
        { QStringLiteral("bare, Chinese text"), bare, scratch.path(), scratch.filePath(QStringLiteral("bare-home")),
            QByteArrayLiteral("first frame"), QFileInfo(bare).absolutePath(), { QStringLiteral("--chinese") } },
    };
    // The running dashboard (signed in at the sandbox, proxy on, both monitors) is the
    // in-process program of the end-to-end tests; its "first frame" is the moment it got there.
    if (QFileInfo::exists(dashboard)) {
        QDir().mkpath(scratch.filePath(QStringLiteral("dashboard-home/.config")));
        subjects.push_back({ QStringLiteral("running dashboard"), dashboard, scratch.path(),
            scratch.filePath(QStringLiteral("dashboard-home")), QByteArrayLiteral("仪表盘已运行"),
            QFileInfo(dashboard).absolutePath() });
    }

    // One start of each that is not counted: the client's first start sets up its data
    // directory, and all warm the page cache.
    for (const Subject &subject : subjects) {
        if (!runOnce(subject, 0)) {
            return 1;
        }
    }

    // Each run starts every subject once, each run in another order, so that load on the
    // machine falls on all of them.
    std::vector<std::vector<Sample>> samples(subjects.size());
    std::printf("%-4s", "run");
    for (const Subject &subject : subjects) {
        std::printf(" %22s", qPrintable(subject.name + QStringLiteral(" ms/MB")));
    }
    std::printf("\n");
    for (int run = 0; run < runs; ++run) {
        std::printf("%-4d", run + 1);
        std::vector<std::optional<Sample>> thisRun(subjects.size());
        for (std::size_t i = 0; i < subjects.size(); ++i) {
            const std::size_t which = (i + static_cast<std::size_t>(run)) % subjects.size();
            thisRun[which] = runOnce(subjects[which], settleMs);
            if (!thisRun[which]) {
                return 1;
            }
        }
        for (std::size_t i = 0; i < subjects.size(); ++i) {
            std::printf(" %14.1f %7.1f", thisRun[i]->firstFrameMs, thisRun[i]->rssMb);
            samples[i].push_back(*thisRun[i]);
        }
        std::printf("\n");
        std::fflush(stdout);
    }

    const auto medianOf = [&](std::size_t subject, auto field) {
        std::vector<double> values;
        for (const Sample &sample : samples[subject]) {
            values.push_back(field(sample));
        }
        return median(values);
    };
    const auto ms = [](const Sample &sample) { return sample.firstFrameMs; };
    const auto mb = [](const Sample &sample) { return sample.rssMb; };
    const double kMs = medianOf(0, ms), wMs = medianOf(1, ms), nMs = medianOf(2, ms);
    const double kMb = medianOf(0, mb), wMb = medianOf(1, mb);
    std::printf("\nmedians over %d runs (QT_QUICK_BACKEND=software, QT_QPA_PLATFORM=%s)\n", runs,
        qPrintable(environmentFor(subjects[0]).value(QStringLiteral("QT_QPA_PLATFORM"))));
    std::printf("first frame:            kelmar %8.1f ms, bare window %8.1f ms, ratio %.2f (goal <= 1.25)\n", kMs, wMs,
        kMs / wMs);
    std::printf("  without the core:    kelmar %8.1f ms, ratio %.2f; the wait for the core is %.1f ms\n", nMs,
        nMs / wMs, kMs - nMs);
    std::printf("resident memory %.0f s later: kelmar %6.1f MB, bare window %6.1f MB, ratio %.2f (goal <= 1.20)\n",
        settleMs / 1000.0, kMb, wMb, kMb / wMb);
    const double cMs = medianOf(3, ms), cMb = medianOf(3, mb);
    std::printf("the bare window with Chinese text: %8.1f ms, %6.1f MB; kelmar without the core to it: %.2f, "
                "%.2f\n",
        cMs, cMb, nMs / cMs, medianOf(2, mb) / cMb);
    if (subjects.size() > 4) {
        const double dMb = medianOf(4, mb);
        std::printf("running dashboard, %.0f s later: %6.1f MB, ratio to the bare window %.2f\n", settleMs / 1000.0,
            dMb, dMb / wMb);
    }

    // Where the resident pages are, median per kind.
    std::map<QString, bool> kinds;
    for (const auto &perSubject : samples) {
        for (const Sample &sample : perSubject) {
            for (const auto &[kind, _] : sample.kinds) {
                kinds[kind] = true;
            }
        }
    }
    std::printf("\nresident MB by kind (medians)%*s", 10, "");
    for (const Subject &subject : subjects) {
        std::printf(" %18s", qPrintable(subject.name));
    }
    std::printf("\n");
    for (const auto &[kind, _] : kinds) {
        std::printf("  %-37s", qPrintable(kind));
        for (std::size_t i = 0; i < subjects.size(); ++i) {
            std::printf(" %18.1f", medianOf(i, [&kind = kind](const Sample &sample) {
                const auto it = sample.kinds.find(kind);
                return it == sample.kinds.end() ? 0.0 : it->second;
            }));
        }
        std::printf("\n");
    }
    return 0;
}
