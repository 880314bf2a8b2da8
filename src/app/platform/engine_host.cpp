#include "engine_host.h"

#include "app/base/single_instance.h"
#include "proxy_channel.h"
#include "window_ext_native.h"

#include <QCoreApplication>
#include <QDir>

#if defined(Q_OS_WIN)
#include "windows/wininet_system_proxy.h"
#else
#include "linux/gsettings_system_proxy.h"
#endif

EngineHost::EngineHost(LogSink &logger)
    : m_logger(logger)
{
    // What threw inside a channel callback and could not be answered as an error.
    m_host.setFailureReporter([this](const std::string &what) {
        m_logger.error(QStringLiteral("原生通道回调失败"), QString::fromStdString(what));
    });
}

EngineHost::~EngineHost()
{
    // The native sides first, while the host they are registered with still exists.
    m_windowExt.reset();
    m_proxyChannel.reset();
}

EngineHost &EngineHost::getInstance() { return SingleInstance<EngineHost>::get(); }

void EngineHost::installPlatformChannels()
{
    if (m_proxyChannel) {
        return;
    }
#if defined(Q_OS_WIN)
    m_proxySetter = std::make_unique<WinInetSystemProxy>();
#else
    m_proxySetter = std::make_unique<GSettingsSystemProxy>();
#endif
    m_proxyChannel = std::make_unique<ProxyChannel>(m_host.nativeMessenger(), *m_proxySetter);
    m_windowExt = std::make_unique<WindowExtNative>(m_host.nativeMessenger());
}

bool EngineHost::start() { return start(QCoreApplication::applicationDirPath()); }

bool EngineHost::start(const QString &directory)
{
    if (m_started) {
        return m_loaded;
    }
    m_started = true;
    const engine::PluginLoadResult result = m_host.loadPlugin(
        QDir::toNativeSeparators(directory).toStdString(), kPluginName, kPluginEntry, kPluginChannel);
    m_loaded = result.loaded;
    if (m_loaded) {
        m_logger.info(QStringLiteral("原生插件已加载: %1").arg(QString::fromLatin1(kPluginName)));
    } else {
        m_logger.error(QStringLiteral("原生插件加载失败，相关功能不可用"), QString::fromStdString(result.error));
    }
    return m_loaded;
}
