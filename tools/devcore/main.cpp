// The development core: a stand-in for the proxy core "libclash-helper.exe" that honours its
// contract, for development and tests only. It is never shipped as the product's core.
//
//   libclash-helper.exe <client port> <log directory> <log level>
//   libclash-helper.exe --help
//
// It connects back to 127.0.0.1:<client port> (and again whenever the connection is lost),
// answers every action with the result shape the client reads, runs a mixed HTTP/SOCKS5
// listener on the configuration's "mixed-port" that relays to loopback destinations only,
// counts what it relays and announces its connections as "request"/"close" events. It writes
// what crossed the wire to <log directory>/devcore.log. "shutdown" and the terminate request
// end it with exit code 0.
//
// Faults, taken from the environment:
//   DEVCORE_EXIT_AFTER_MS=N           exit by itself N ms after start, with DEVCORE_EXIT_CODE
//   DEVCORE_EXIT_CODE=C               the code for DEVCORE_EXIT_AFTER_MS (default 1)
//   DEVCORE_IGNORE_TERM=1             ignore the terminate request (SIGTERM)
//   DEVCORE_SILENT_ACTIONS=a,b        never answer these actions
//   DEVCORE_REPLY_DELAY_MS=N          answer every action N ms late
//   DEVCORE_FRAME_FAULT=mode          split: write each reply in two parts, cut inside the
//                                     first multi-byte character, 50 ms apart;
//                                     coalesce: write two replies in one chunk, the second
//                                     without its line feed;
//                                     garble: write half the reply and invalid bytes
//   DEVCORE_FRAME_FAULT_ACTIONS=a,b   limit DEVCORE_FRAME_FAULT to these actions

#include "control_channel.h"
#include "core_engine.h"
#include "dev_log.h"
#include "faults.h"
#include "signal_guard.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

namespace
{
constexpr int kExitGraceMs = 100;

// Release packaging refuses any core that carries this text, so the stand-in can never ship in
// the real core's place. Printed with the usage, which keeps it in the binary.
constexpr const char kDevelopmentCoreMarker[] = "kelmar-development-core: not for release";

void printLine(FILE *stream, const QString &text)
{
    std::fputs((text + QLatin1Char('\n')).toUtf8().constData(), stream);
    std::fflush(stream);
}

QString usage()
{
    return QStringLiteral("用法: libclash-helper.exe <客户端端口> <日志目录> <日志级别>\n"
                          "开发用核心: 连接 127.0.0.1 上的客户端端口并应答核心操作。\n")
        + QLatin1String(kDevelopmentCoreMarker);
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() == 2 && (arguments[1] == QStringLiteral("--help") || arguments[1] == QStringLiteral("-h"))) {
        printLine(stdout, usage());
        return 0;
    }
    bool portOk = false;
    bool levelOk = false;
    const uint port = arguments.value(1).toUInt(&portOk);
    const int level = arguments.value(3).toInt(&levelOk);
    if (arguments.size() != 4 || !portOk || port == 0 || port > 65535 || !levelOk) {
        printLine(stderr, usage());
        return 2;
    }
    // The terminate handler comes first: whoever sees the log line may already send SIGTERM.
    const Faults faults = Faults::fromEnvironment();
    SignalGuard signals(faults.ignoreTerminate);

    const QString logDirectory = arguments[2];
    devlog::open(logDirectory);
    devlog::line(QStringLiteral("启动: 端口 %1, 日志级别 %2").arg(port).arg(level));
    ControlChannel channel(static_cast<quint16>(port), faults);
    CoreEngine engine(channel);

    const auto quitSoon = [](int code) {
        // A short grace period lets the last reply leave before the process ends.
        QTimer::singleShot(kExitGraceMs, qApp, [code] { QCoreApplication::exit(code); });
    };
    QObject::connect(&signals, &SignalGuard::terminateRequested, qApp, [] {
        devlog::line(QStringLiteral("收到终止请求"));
        QCoreApplication::exit(0);
    });
    QObject::connect(&engine, &CoreEngine::shutdownRequested, qApp, [quitSoon] {
        devlog::line(QStringLiteral("收到 shutdown"));
        quitSoon(0);
    });
    if (faults.exitAfterMs) {
        QTimer::singleShot(*faults.exitAfterMs, qApp, [code = faults.exitCode] {
            devlog::line(QStringLiteral("按故障设定退出，退出码 %1").arg(code));
            QCoreApplication::exit(code);
        });
    }

    channel.open();
    printLine(stdout,
        QStringLiteral("开发核心已启动: 端口 %1, 日志目录 %2, 日志级别 %3").arg(port).arg(logDirectory).arg(level));
    const int code = QCoreApplication::exec();
    devlog::line(QStringLiteral("退出，退出码 %1").arg(code));
    return code;
}
