// The dashboard's account card: the user record, its traffic texts and the account's pages.
#include "dashboard_controller.h"

#include "app/core/app_config_manager.h"
#include "app/core/app_logger.h"
#include "dashboard_backend.h"
#include "dashboard_support.h"
#include "traffic_allowance.h"

#include <QCoreApplication>
#include <QPointer>

using namespace dashboard;

// ---- account -------------------------------------------------------------------------------

void DashboardController::fetchUserInfo() { detach(doFetchUserInfo(), QStringLiteral("fetchUserInfo")); }

QCoro::Task<> DashboardController::doFetchUserInfo()
{
    QPointer self(this);
    const std::optional<QString> failure = co_await failureOf(loadUserInfo());
    if (self && failure) {
        setFlag(m_isLoadingUserInfo, false, &DashboardController::isLoadingUserInfoChanged);
        addLog(QStringLiteral("获取用户信息失败: %1").arg(*failure));
        notify(QCoreApplication::translate("DashboardController", "错误"),
            QCoreApplication::translate("DashboardController", "获取用户信息失败，请重试"));
    }
}

// The controller can be destroyed while the request is out. `self` then reads null and the
// coroutine ends before touching a member.
QCoro::Task<> DashboardController::loadUserInfo()
{
    QPointer self(this);
    setFlag(m_isLoadingUserInfo, true, &DashboardController::isLoadingUserInfoChanged);
    addLog(QStringLiteral("正在获取用户信息..."));
    const UserModel user = co_await m_services.backend.fetchUserInfo();
    if (!self) {
        co_return;
    }
    m_userInfo = user;
    Q_EMIT userInfoChanged();
    updateUserInfoDisplay(user);
    addLog(QStringLiteral("用户信息获取成功"));
    setFlag(m_isLoadingUserInfo, false, &DashboardController::isLoadingUserInfoChanged);
}

void DashboardController::refreshUserInfo() { detach(doRefreshUserInfo(), QStringLiteral("refreshUserInfo")); }

QCoro::Task<> DashboardController::doRefreshUserInfo()
{
    QPointer self(this);
    addLog(QStringLiteral("刷新用户信息"));
    co_await doFetchUserInfo();
    if (self) {
        notify(QCoreApplication::translate("DashboardController", "刷新"),
            QCoreApplication::translate("DashboardController", "用户信息已刷新"));
    }
}

// Fields the record lacks leave the text on screen as it was, so a partial answer does not blank
// the card.
void DashboardController::updateUserInfoDisplay(const UserModel &user)
{
    try {
        // An empty account name is skipped too, which keeps the e-mail that loadInitialUserInfo()
        // may have put there from the login data.
        if (user.account && !user.account->isEmpty()) {
            setText(m_userAccount, *user.account, &DashboardController::userAccountChanged);
        }
        if (user.expiredAt) {
            setText(m_expiryText, *user.expiredAt, &DashboardController::expiryTextChanged);
        }
        const std::optional<traffic_allowance::Display> traffic
            = traffic_allowance::describe(user.u, user.d, user.transferEnable);
        // Without a traffic description the three traffic texts keep their values together, so
        // used, total and percent come from the same record.
        if (!traffic) {
            return;
        }
        // A set flag must imply that user.u holds a value, as it is dereferenced here; the same
        // goes for user.d below. An unreadable counter is logged, and the texts are still updated.
        if (traffic->uploadUnreadable) {
            m_services.logger.error(QStringLiteral("无法解析上传流量数据: %1").arg(jsonText(*user.u)));
        }
        if (traffic->downloadUnreadable) {
            m_services.logger.error(QStringLiteral("无法解析下载流量数据: %1").arg(jsonText(*user.d)));
        }
        setText(m_usedTrafficText, traffic->used, &DashboardController::usedTrafficTextChanged);
        setText(m_totalTrafficText, traffic->total, &DashboardController::totalTrafficTextChanged);
        setText(m_trafficPercentText, traffic->percent, &DashboardController::trafficPercentTextChanged);
    } catch (const std::exception &error) {
        // The error ends here, so loadUserInfo() carries on and clears the loading flag.
        m_services.logger.error(QStringLiteral("更新用户信息显示时出错: %1").arg(errorText(error)));
    }
}

QString DashboardController::formatTraffic(qint64 bytes) { return traffic_allowance::formatTraffic(bytes); }

void DashboardController::rechargeAccount()
{
    const auto &sys = m_services.configManager.getSysConfig();
    m_links.open(QStringLiteral("点击了充值续费"), sys ? sys->userBuy : std::nullopt, true,
        QCoreApplication::translate("DashboardController", "充值续费"),
        QCoreApplication::translate("DashboardController", "充值链接未找到，请重新登录"));
}

void DashboardController::showTutorial()
{
    const auto &sys = m_services.configManager.getSysConfig();
    m_links.open(QStringLiteral("点击了使用教程"), sys ? sys->userTutorial : std::nullopt, false,
        QCoreApplication::translate("DashboardController", "使用教程"),
        QCoreApplication::translate("DashboardController", "教程链接未找到，请重新登录"));
}

void DashboardController::shareReferralLink()
{
    const auto &sys = m_services.configManager.getSysConfig();
    m_links.open(QStringLiteral("点击了推广地址"), sys ? sys->affurl : std::nullopt, true,
        QCoreApplication::translate("DashboardController", "推广地址"),
        QCoreApplication::translate("DashboardController", "推广链接未找到，请重新登录"));
}

void DashboardController::contactSupport()
{
    const auto &sys = m_services.configManager.getSysConfig();
    m_links.open(QStringLiteral("点击了在线客服"), sys ? sys->userTicket : std::nullopt, true,
        QCoreApplication::translate("DashboardController", "在线客服"),
        QCoreApplication::translate("DashboardController", "客服链接未找到，请重新登录"));
}
