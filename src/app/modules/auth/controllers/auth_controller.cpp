#include "auth_controller.h"

#include "app/base/async.h"
#include "app/core/app_config_manager.h"
#include "app/core/app_logger.h"
#include "app/network/http_exception.h"
#include "app/network/http_transport_error.h"
#include "app/routes/router.h"
#include "app/services/api_service.h"
#include "app/utils/shared_preferences_util.h"
#include "app/utils/url_launcher.h"
#include "app/widgets/app_dialogs.h"

#include <QCoreApplication>
#include <QPointer>
#include <QUrl>
#include <QVariant>

namespace
{
// These strings are the stored names: saveLoginInfo writes under them and _initRememberMe reads
// them back, so changing one leaves values already stored under the old name unread.
const QString kRememberMeKey = QStringLiteral("remember_me");
const QString kEmailKey = QStringLiteral("email");
// Stored protected by the preference store, like every password it holds.
const QString kPasswordKey = QStringLiteral("user_password");

// The user-facing text of a failed request, and the text for the log.
struct Failure {
    QString message;
    QString detail;
};

Failure describe(std::exception_ptr error, const QString &fallback)
{
    try {
        std::rethrow_exception(error);
    } catch (const HttpException &http) {
        // The account server's own messages have no entry and read as it wrote them.
        return { QCoreApplication::translate("HttpException", http.message().toUtf8().constData()), http.toString() };
    } catch (const HttpTransportError &transport) {
        return { transport.underlying() == UnderlyingError::socket
                ? QCoreApplication::translate("AuthController", "网络连接不可用")
                : fallback,
            transport.describe() };
    } catch (const std::exception &other) {
        return { fallback, QString::fromUtf8(other.what()) };
    } catch (...) {
        return { fallback, fallback };
    }
}

QCoro::Task<> showErrorDialog(AppDialogs &dialogs, QString message)
{
    const QString title = QCoreApplication::translate("AuthController", "错误");
    const QString confirm;
    const AppDialogs::Action none;
    co_await dialogs.showError(std::move(message), title, confirm, none);
}
} // namespace

// Services is a bundle of references, so copying it copies no service; the objects behind it must
// outlive the controller and its detached coroutines.
AuthController::AuthController(Services services, QObject *parent)
    : RouteController(parent)
    , m_services(services)
{
}

// Generates the text setters. An equal text returns early without a signal, so a field bound both
// ways does not keep notifying itself.
#define KELMAR_AUTH_SETTER(setter, member, signal)                                                                     \
    void AuthController::setter(const QString &text)                                                                   \
    {                                                                                                                  \
        if (member == text) {                                                                                          \
            return;                                                                                                    \
        }                                                                                                              \
        member = text;                                                                                                 \
        Q_EMIT signal();                                                                                               \
    }
KELMAR_AUTH_SETTER(setLoginEmail, m_loginEmail, loginEmailChanged)
KELMAR_AUTH_SETTER(setLoginPassword, m_loginPassword, loginPasswordChanged)
KELMAR_AUTH_SETTER(setRegisterEmail, m_registerEmail, registerEmailChanged)
KELMAR_AUTH_SETTER(setRegisterPassword, m_registerPassword, registerPasswordChanged)
KELMAR_AUTH_SETTER(setRegisterConfirmPassword, m_registerConfirmPassword, registerConfirmPasswordChanged)
#undef KELMAR_AUTH_SETTER

void AuthController::setRememberMe(bool remember)
{
    if (m_rememberMe == remember) {
        return;
    }
    m_rememberMe = remember;
    Q_EMIT rememberMeChanged();
}

// Announces only real changes; login() reads this flag as its guard.
void AuthController::setLoggingIn(bool value)
{
    if (m_loggingIn == value) {
        return;
    }
    m_loggingIn = value;
    Q_EMIT loggingInChanged();
}

void AuthController::setRegistering(bool value)
{
    if (m_registering == value) {
        return;
    }
    m_registering = value;
    Q_EMIT registeringChanged();
}

void AuthController::togglePasswordVisibility()
{
    m_passwordVisible = !m_passwordVisible;
    Q_EMIT passwordVisibleChanged();
}

void AuthController::toggleRegisterPasswordVisibility()
{
    m_registerPasswordVisible = !m_registerPasswordVisible;
    Q_EMIT registerPasswordVisibleChanged();
}

void AuthController::toggleRegisterConfirmPasswordVisibility()
{
    m_registerConfirmPasswordVisible = !m_registerConfirmPasswordVisible;
    Q_EMIT registerConfirmPasswordVisibleChanged();
}

// Reads the preferences only after init(). Without the remembered flag or with an empty e-mail it
// leaves the form as it is: a true flag and no stored e-mail still ends with rememberMe false.
// Values go through the setters so that bound views are notified.
void AuthController::_initRememberMe()
{
    SharedPreferencesUtil &preferences = m_services.preferences;
    preferences.init();
    const bool remembered = preferences.getBool(kRememberMeKey).value_or(false);
    const QString email = preferences.getString(kEmailKey).value_or(QString());
    if (!remembered || email.isEmpty()) {
        return;
    }
    setLoginEmail(email);
    const QString password = preferences.getString(kPasswordKey).value_or(QString());
    // A missing password does not cancel the pre-fill: the e-mail and the tick are still restored.
    if (!password.isEmpty()) {
        setLoginPassword(password);
    }
    setRememberMe(true);
    m_services.logger.infoLog(QStringLiteral("自动填充登录信息: ") + email, LogType::app);
}

QString AuthController::validateUsername(const QString &text) const
{
    return text.isEmpty() ? QCoreApplication::translate("AuthController", "请输入用户名") : QString();
}

QString AuthController::validateLoginPassword(const QString &text) const
{
    return text.isEmpty() ? QCoreApplication::translate("AuthController", "请输入密码") : QString();
}

QString AuthController::validateRegisterPassword(const QString &text) const
{
    if (text.isEmpty()) {
        return QCoreApplication::translate("AuthController", "请输入密码");
    }
    return text.size() < kMinPasswordLength ? QCoreApplication::translate("AuthController", "密码长度不能少于6位")
                                            : QString();
}

QString AuthController::validateConfirmPassword(const QString &text, const QString &password) const
{
    if (text.isEmpty()) {
        return QCoreApplication::translate("AuthController", "请确认密码");
    }
    // Compared as typed: a confirmation that differs only by surrounding spaces is a typo too.
    return text != password ? QCoreApplication::translate("AuthController", "两次输入的密码不一致") : QString();
}

// Cuts at the first "@": "a@b@c" finds index 1 and gives "a", "@x" finds 0 and gives an empty
// name, and a text without "@" finds -1 and is returned whole.
QString AuthController::nameFromEmail(const QString &email)
{
    const qsizetype at = email.indexOf(QLatin1Char('@'));
    return at < 0 ? email : email.left(at);
}

// Returns without waiting for the dialog to be closed. The coroutine gets its own copy of the
// message, so the caller's string may go away.
void AuthController::showError(const QString &message)
{
    async::startDetached(showErrorDialog(m_services.dialogs, message), QStringLiteral("错误对话框出错"));
}

// Contains no await of its own. doLogin runs it before the request, so the user's choice is stored
// or cleared even when the sign-in then fails.
QCoro::Task<> AuthController::saveLoginInfo()
{
    SharedPreferencesUtil &preferences = m_services.preferences;
    preferences.setBool(kRememberMeKey, m_rememberMe);
    if (m_rememberMe) {
        const QString email = m_loginEmail.trimmed();
        // Each result is kept in a variable so that both writes are attempted; joining the calls
        // with && would skip the password when the e-mail could not be stored.
        const bool emailStored = preferences.setString(kEmailKey, email);
        // The password goes to the protected store, which may refuse it (no key service, a
        // locked keyring): then nothing was remembered, and the log must not say otherwise.
        const bool passwordStored = preferences.setString(kPasswordKey, m_loginPassword.trimmed());
        if (emailStored && passwordStored) {
            m_services.logger.infoLog(QStringLiteral("已保存登录信息: ") + email, LogType::app);
        } else {
            m_services.logger.errorLog(
                QStringLiteral("保存登录信息失败: ") + email, LogType::app, std::nullopt, std::nullopt);
        }
    } else {
        // With the flag off, both values are removed, so an earlier account does not stay behind.
        preferences.remove(kEmailKey);
        preferences.remove(kPasswordKey);
        m_services.logger.infoLog(QStringLiteral("已清除之前保存的登录信息"), LogType::app);
    }
    co_return;
}

void AuthController::login()
{
    // The flag is the guard against a second press while the first login runs.
    if (m_loggingIn) {
        return;
    }
    // A validator answers with a message for a bad value, so a non-empty answer stops the attempt
    // before the flag is raised.
    if (!validateUsername(m_loginEmail).isEmpty() || !validateLoginPassword(m_loginPassword).isEmpty()) {
        return;
    }
    // Raised before the coroutine is started, so a second call finds it set; doLogin lowers it at
    // the end.
    setLoggingIn(true);
    async::startDetached(doLogin(), QStringLiteral("登录失败"));
}

QCoro::Task<> AuthController::doLogin()
{
    QPointer<AuthController> self(this);
    const Services services = m_services;
    std::exception_ptr failure;
    try {
        co_await saveLoginInfo();
        if (!self) {
            co_return;
        }
        const QString email = m_loginEmail.trimmed();
        const QString password = m_loginPassword.trimmed();
        services.logger.infoLog(QStringLiteral("尝试登录: ") + email, LogType::app);
        const LoginModel account = co_await services.api.login(email, password);
        const QString accountEmail = account.data && account.data->email ? *account.data->email : email;
        services.logger.infoLog(QStringLiteral("登录成功: ") + accountEmail, LogType::app);

        // The node list is a convenience here: the home screen fetches it again when it is missing.
        QString nodeFailure;
        try {
            co_await services.api.fetchNodes();
            services.logger.infoLog(QStringLiteral("成功获取并缓存节点列表"), LogType::app);
        } catch (const std::exception &error) {
            nodeFailure = QString::fromUtf8(error.what());
        }
        if (!nodeFailure.isNull()) {
            services.logger.errorLog(
                QStringLiteral("获取节点列表失败，但不影响登录流程"), LogType::app, nodeFailure, std::nullopt);
        }
        if (self) {
            self->setLoggingIn(false);
        }
        // Ends this controller together with the login route.
        services.router.replaceAll(Router::kHome);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    const Failure described = describe(failure, QCoreApplication::translate("AuthController", "请求失败"));
    services.logger.errorLog(QStringLiteral("登录失败"), LogType::app, described.detail, std::nullopt);
    async::startDetached(showErrorDialog(services.dialogs, described.message), QStringLiteral("错误对话框出错"));
    if (self) {
        self->setLoggingIn(false);
    }
}

// Follows the same pattern as login(): guard, checks, flag, then the detached coroutine, which
// lowers the flag.
void AuthController::registerAccount()
{
    if (m_registering) {
        return;
    }
    if (!validateUsername(m_registerEmail).isEmpty() || !validateRegisterPassword(m_registerPassword).isEmpty()
        || !validateConfirmPassword(m_registerConfirmPassword, m_registerPassword).isEmpty()) {
        return;
    }
    setRegistering(true);
    async::startDetached(doRegister(), QStringLiteral("注册失败"));
}

QCoro::Task<> AuthController::doRegister()
{
    QPointer<AuthController> self(this);
    const Services services = m_services;
    const QString email = m_registerEmail.trimmed();
    const QString password = m_registerPassword.trimmed();
    const QString name = nameFromEmail(email);
    std::exception_ptr failure;
    try {
        services.logger.infoLog(QStringLiteral("尝试注册: ") + email, LogType::app);
        const bool registered = co_await services.api.registerUser(email, password, name);
        if (!self) {
            co_return;
        }
        if (registered) {
            services.logger.infoLog(QStringLiteral("注册成功: ") + email, LogType::app);
            const QString cancel = QCoreApplication::translate("AuthController", "取消");
            const QString confirm = QCoreApplication::translate("AuthController", "去登录");
            const QString message = QCoreApplication::translate("AuthController", "您的账号已注册成功，请登录");
            const QString title = QCoreApplication::translate("AuthController", "成功");
            const AppDialogs::Action onCancel = [self] {
                if (self) {
                    self->backToLogin();
                }
            };
            const AppDialogs::Action onConfirm = [self, email] {
                if (self) {
                    self->setLoginEmail(email);
                    self->backToLogin();
                }
            };
            co_await services.dialogs.showConfirmation(cancel, confirm, message, onCancel, onConfirm, title);
        } else {
            showError(QCoreApplication::translate("AuthController", "注册失败，请稍后再试"));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const Failure described
            = describe(failure, QCoreApplication::translate("AuthController", "注册失败，请稍后再试"));
        services.logger.errorLog(QStringLiteral("注册失败"), LogType::app, described.detail, std::nullopt);
        async::startDetached(showErrorDialog(services.dialogs, described.message), QStringLiteral("错误对话框出错"));
    }
    if (self) {
        self->setRegistering(false);
    }
}

// Steps back only while the registration route is current. From another route the call does
// nothing, so a late dialog action cannot pop an unrelated screen.
void AuthController::backToLogin()
{
    if (m_services.router.currentRoute() == Router::kRegister) {
        m_services.router.back();
    }
}

void AuthController::forgotPassword()
{
    const std::optional<SysConfigModel> &sysConfig = m_services.config.getSysConfig();
    const QString link = sysConfig && sysConfig->userReset ? *sysConfig->userReset : QString();
    if (link.isEmpty()) {
        showError(QCoreApplication::translate("AuthController", "无法获取重置密码链接，请联系客服"));
        return;
    }
    m_services.logger.infoLog(QStringLiteral("打开重置密码链接: ") + link, LogType::app);
    const QUrl url(link);
    if (!m_services.urls.canLaunch(url)) {
        showError(QCoreApplication::translate("AuthController", "无法打开重置密码页面"));
        return;
    }
    if (!m_services.urls.launch(url)) {
        m_services.logger.errorLog(QStringLiteral("打开重置密码链接失败"), LogType::app, link, std::nullopt);
        showError(QCoreApplication::translate("AuthController", "打开重置密码页面失败，请稍后再试"));
    }
}
