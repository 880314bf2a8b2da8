#include "host_assist.h"

#include "app/base/single_instance.h"
#include "method_channel_host_assist.h"

#include "app/platform/engine_host.h"
#include "packages/channel/platform_exception.h"

HostAssist::HostAssist(HostAssistPlatform &platform, LogSink &logger)
    : m_platform(platform)
    , m_logger(logger)
{
}

HostAssist &HostAssist::getInstance() { return SingleInstance<HostAssist>::get(); }

QCoro::Task<std::optional<QString>> HostAssist::runAsAdministrator()
{
    try {
        co_await m_platform.runAsAdministrator();
    } catch (const PlatformException &refused) {
        // Only a PlatformException becomes a value here, its code; a MissingPluginException, for
        // one, goes on to the caller.
        co_return QString::fromStdString(refused.code());
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<bool>> HostAssist::isRunningAsAdmin() { co_return co_await m_platform.isRunningAsAdmin(); }

QCoro::Task<bool> HostAssist::runAsAdministratorLogged()
{
    try {
        const std::optional<QString> code = co_await runAsAdministrator();
        if (!code) {
            m_logger.info(QStringLiteral("成功以管理员身份重新启动应用程序"));
            co_return true;
        }
        m_logger.error(QStringLiteral("以管理员身份重新启动应用程序失败: %1").arg(*code));
    } catch (const std::exception &error) {
        m_logger.error(QStringLiteral("提升管理员权限时出错: %1").arg(QString::fromUtf8(error.what())));
    }
    co_return false;
}

QCoro::Task<bool> HostAssist::isRunningAsAdminLogged()
{
    try {
        const std::optional<bool> answer = co_await isRunningAsAdmin();
        // An empty answer counts as not elevated and is logged that way.
        const bool elevated = answer.value_or(false);
        m_logger.info(
            QStringLiteral("应用程序%1")
                .arg(elevated ? QStringLiteral("正在以管理员身份运行") : QStringLiteral("不是以管理员身份运行")));
        co_return elevated;
    } catch (const std::exception &error) {
        m_logger.error(QStringLiteral("检查管理员权限时出错: %1").arg(QString::fromUtf8(error.what())));
    }
    co_return false;
}
