// The program's terminate path on this platform: SIGTERM reaches the program as the
// "shouldTerminate" call of the window_ext channel, and its shutdown sequence switches the
// system proxy off. Run on a private copy of the built program with GNOME proxy settings in a
// keyfile under its own home.
#include "native_gsettings_support.h"
#include "program_runner.h"

#include <QFile>

#include <gtest/gtest.h>

#include <csignal>

namespace
{
const QString kProxy = QStringLiteral("org.gnome.system.proxy");

TEST(ProgramShutdown, TerminateSignalSwitchesTheSystemProxyBack)
{
    ProgramRunner program(QStringLiteral(KELMAR_APP_DIR));
    // Without the core the program still starts, and it starts no core process of its own.
    QFile::remove(program.path(QStringLiteral("data/bundle/assets/help/libclash-helper.exe")));

    // The same settings store for this test and the program.
    PrivateGSettings settings;
    const QString config = program.home() + QStringLiteral("/.config");
    qputenv("XDG_CONFIG_HOME", config.toUtf8());
    ASSERT_TRUE(PrivateGSettings::set(kProxy, QStringLiteral("mode"), QStringLiteral("manual")));

    QProcessEnvironment extra;
    extra.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
    program.start(extra);
    ASSERT_TRUE(program.waitFor([&] { return program.appLog().contains(QStringLiteral("原生插件已加载")); }))
        << program.output().toStdString();

    // The terminate callback is installed once the window is up; until then a signal is
    // heard and ignored, so it is repeated until the program ends.
    QProcess &process = program.process();
    for (int attempt = 0; attempt < 60 && process.state() != QProcess::NotRunning; ++attempt) {
        ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
        process.waitForFinished(500);
    }
    ASSERT_EQ(process.state(), QProcess::NotRunning) << program.output().toStdString();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);

    EXPECT_EQ(PrivateGSettings::get(kProxy, QStringLiteral("mode")), QStringLiteral("'none'"));
    const QString log = program.appLog();
    EXPECT_TRUE(log.contains(QStringLiteral("清除系统代理")));
    EXPECT_TRUE(log.contains(QStringLiteral("系统代理清除成功"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("应用程序清理完成，准备退出")));
}
} // namespace
