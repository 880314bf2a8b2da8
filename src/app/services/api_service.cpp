#include "api_service.h"

#include "app/base/single_instance.h"
#include "app/core/app_config_manager.h"
#include "app/core/app_logger.h"
#include "app/network/http_client.h"
#include "app/network/http_exception.h"
#include "app/network/http_transport_error.h"
#include "app/utils/shared_preferences_util.h"

#include <algorithm>

namespace
{
// These keys are shared by login, logout and isLoggedIn. Changing one would leave values already
// stored under the old key unread and no longer removed at logout.
const QString kTokenKey = QStringLiteral("token");
const QString kEmailKey = QStringLiteral("user_email");
const QString kPasswordKey = QStringLiteral("user_password");

// The text of a failure as logs and error maps show it; none of these carry secrets.
QString errorText(const std::exception &error)
{
    if (const auto *http = dynamic_cast<const HttpException *>(&error)) {
        return http->message();
    }
    // The specific types are tried before what(), which serves as the fallback for other
    // exceptions.
    if (const auto *transport = dynamic_cast<const HttpTransportError *>(&error)) {
        return transport->describe();
    }
    return QString::fromUtf8(error.what());
}

// What a user reads of a failure: the service's own message, or the plain wording of the
// network error's kind; never the method, the path or the transport's error names.
QString userWording(const std::exception &error)
{
    if (const auto *http = dynamic_cast<const HttpException *>(&error)) {
        return http->message();
    }
    if (const auto *transport = dynamic_cast<const HttpTransportError *>(&error)) {
        // The conversion is made just to borrow the wording of the resulting HttpException;
        // nothing is thrown here.
        return HttpException::fromTransportError(*transport).message();
    }
    // Other exceptions get a fixed text, so their what() text does not reach the user.
    return QStringLiteral("未知错误");
}

// The envelope's "data"; a reply that is not an object has none.
const Json &dataOf(const Json &body)
{
    // Static, because the function returns a reference that must outlive the call. In the other
    // case the reference points into `body`, so the caller has to keep `body` alive while using
    // it.
    static const Json none;
    if (!body.is_object()) {
        return none;
    }
    const auto it = body.find("data");
    return it == body.end() ? none : *it;
}

bool retIsOne(const Json &body)
{
    if (!body.is_object()) {
        return false;
    }
    const auto it = body.find("ret");
    // The type is checked before the value: {"ret": 1} gives true, while {"ret": "1"}, {"ret": 0}
    // and a missing "ret" give false.
    return it != body.end() && it->is_number() && *it == 1;
}
} // namespace

ApiService::ApiService(
    HttpClient &client, SharedPreferencesUtil &preferences, AppConfigManager &config, AppLogger &logger)
    : m_client(client)
    , m_preferences(preferences)
    , m_config(config)
    , m_logger(logger)
{
}

ApiService &ApiService::getInstance() { return SingleInstance<ApiService>::get(); }

QCoro::Task<> ApiService::initialize()
{
    if (m_initialized) {
        co_return;
    }
    m_preferences.init();
    co_await m_client.init();
    // Set after the client is ready, so if its init throws, the flag stays false and the next call
    // runs both steps again.
    m_initialized = true;
    m_logger.infoLog(QStringLiteral("API服务初始化成功"), LogType::app);
}

// Each operation logs its failure with its own text and rethrows it unchanged. The catch
// blocks cannot await, so the logging happens there and the rethrow right away.
#define KELMAR_API_FAIL(text)                                                                                          \
    catch (const std::exception &error)                                                                                \
    {                                                                                                                  \
        m_logger.errorLog(QStringLiteral(text), LogType::app, errorText(error), std::nullopt);                         \
        throw;                                                                                                         \
    }

// The parameters are taken by value so that the coroutine frame owns them: they are read again
// after the await, when the caller's strings may be gone.
QCoro::Task<LoginModel> ApiService::login(QString email, QString password)
{
    try {
        // Built before the await: GCC 12 miscompiles braced JSON literals inside a co_await.
        Json credentials = Json::object();
        credentials["email"] = json::str(email);
        credentials["password"] = json::str(password);
        const Json body = co_await m_client.post(QStringLiteral("/api/client/v3/login"), std::move(credentials));
        // Parsed before anything is stored, so a failed request or a throwing parse leaves the
        // previous login record and preferences as they were.
        LoginModel model = LoginModel::fromJson(body);
        m_config.setLoginInfo(model);
        m_preferences.setString(kEmailKey, email);
        m_preferences.setString(kPasswordKey, password);
        // A missing or empty token does not fail the login. It is logged as a warning and the
        // model is returned, so a caller that depends on the token has to look at model.token.
        if (model.token && !model.token->isEmpty()) {
            m_preferences.setString(kTokenKey, *model.token);
            m_logger.infoLog(QStringLiteral("登录成功，token 已保存"), LogType::app);
            // Reads the token back to show in the log whether the store really kept it. A mismatch
            // is logged as an error, but the login still counts as successful.
            const auto stored = m_preferences.getString(kTokenKey);
            if (stored && *stored == *model.token) {
                m_logger.infoLog(QStringLiteral("token 已在偏好存储中确认"), LogType::app);
            } else {
                m_logger.errorLog(QStringLiteral("token 保存失败"), LogType::app,
                    QStringLiteral("从偏好存储读回的 token 不存在或不一致"), std::nullopt);
            }
        } else {
            m_logger.warningLog(QStringLiteral("登录响应中没有 token 或 token 为空"), LogType::app);
        }
        co_return model;
    }
    KELMAR_API_FAIL("用户登录失败")
}

// Creates the account without signing in: no credentials or token are stored. A reply whose "ret"
// is not 1 gives false, whereas a failed request throws.
QCoro::Task<bool> ApiService::registerUser(QString email, QString password, QString name)
{
    try {
        Json account = Json::object();
        account["email"] = json::str(email);
        account["password"] = json::str(password);
        account["name"] = json::str(name);
        const Json body = co_await m_client.post(QStringLiteral("/api/client/v2/register"), std::move(account));
        co_return retIsOne(body);
    }
    KELMAR_API_FAIL("用户注册失败")
}

QCoro::Task<bool> ApiService::logout()
{
    // Both live outside the try block because they are needed after the clean-up. After a failure
    // `body` stays null, but it is not read then, as the rethrow comes first.
    Json body;
    std::exception_ptr failure;
    try {
        body = co_await m_client.post(QStringLiteral("/api/client/v3/logout"));
    } catch (const std::exception &error) {
        m_logger.errorLog(QStringLiteral("用户登出失败"), LogType::app, errorText(error), std::nullopt);
        // Holds the exception beyond the catch block, so that the local sign-out below runs before
        // the caller hears of the failure.
        failure = std::current_exception();
    }
    // Signed out on this device whatever the server answered: a user who pressed logout must
    // not be signed in again silently at the next start. A token the server never heard the
    // logout of simply expires there.
    m_preferences.remove(kTokenKey);
    m_preferences.remove(kEmailKey);
    m_preferences.remove(kPasswordKey);
    m_config.clearLoginInfo();
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return retIsOne(body);
}

QCoro::Task<std::vector<NodeModel>> ApiService::fetchNodes()
{
    try {
        const Json body = co_await m_client.get(QStringLiteral("/api/client/v4/nodes?vless=1"));
        const Json &data = dataOf(body);
        if (!data.is_array()) {
            throw JsonShapeError(std::string("\"data\": expected a list of nodes, got ") + data.type_name());
        }
        const std::size_t kept = std::min(data.size(), kMaxNodes);
        if (kept < data.size()) {
            m_logger.warningLog(
                QStringLiteral("节点列表有 %1 个节点，超过上限 %2，只保留前 %2 个").arg(data.size()).arg(kMaxNodes),
                LogType::app);
        }
        std::vector<NodeModel> nodes;
        nodes.reserve(kept);
        for (std::size_t i = 0; i < kept; ++i) {
            nodes.push_back(NodeModel::fromJson(data[i]));
        }
        m_config.setNodeList(nodes);
        co_return nodes;
    }
    KELMAR_API_FAIL("获取节点列表失败")
}

QCoro::Task<UserModel> ApiService::fetchUserInfo()
{
    try {
        const Json body = co_await m_client.get(QStringLiteral("/api/client/v4/userinfo"));
        // The record goes to the caller alone; AppConfigManager is not updated here.
        co_return UserModel::fromJson(dataOf(body));
    }
    KELMAR_API_FAIL("获取用户信息失败")
}

QCoro::Task<SysConfigModel> ApiService::fetchSysConfig()
{
    try {
        const Json body = co_await m_client.get(QStringLiteral("/api/client/v3/getconfig"));
        SysConfigModel config = SysConfigModel::fromJson(dataOf(body));
        // Reached after a successful parse, so a failed fetch leaves the earlier configuration in
        // place.
        m_config.setSysConfig(config);
        co_return config;
    }
    KELMAR_API_FAIL("获取系统配置失败")
}

QCoro::Task<UpdateVersionModel> ApiService::fetchUpdateVersion()
{
    try {
        // The query carries a platform tag and the app's own version. No versions are compared
        // here; that is left to the user of the returned record.
        QVariantMap query;
        query.insert(QStringLiteral("tag"), QStringLiteral("win10"));
        query.insert(QStringLiteral("appversion"), kAppVersion);
        const Json body = co_await m_client.get(QStringLiteral("/api/client/v3/version"), std::move(query));
        co_return UpdateVersionModel::fromJson(dataOf(body));
    }
    KELMAR_API_FAIL("获取更新版本信息失败")
}

#undef KELMAR_API_FAIL

QCoro::Task<AuthUserResult> ApiService::fetchAuthUser()
{
    QString failure;
    QString shown;
    try {
        const Json body = co_await m_client.get(QStringLiteral("/api/client/v3/authUser"));
        if (retIsOne(body)) {
            // Still inside the try block: a node that cannot be parsed is reported with code -1,
            // even though "ret" was 1.
            co_return AuthUserResult(NodeModel::fromJson(dataOf(body)));
        }
        // A reply that is not an object is replaced by an empty one, so the lookups below fall
        // back to their defaults: a reply of [] gives the message 认证失败 with code 0.
        const Json envelope = body.is_object() ? body : Json::object();
        const QString message = json::optText(envelope, "msg").value_or(QStringLiteral("认证失败"));
        const int code = json::optInt(envelope, "ret").value_or(0);
        m_logger.errorLog(QStringLiteral("用户认证失败: 错误码 %1 - %2").arg(code).arg(message), LogType::app,
            std::nullopt, std::nullopt);
        co_return AuthUserResult(AuthUserError { message, code });
    } catch (const std::exception &error) {
        failure = errorText(error);
        shown = userWording(error);
    } catch (...) {
        // Catches what does not derive from std::exception, so that such a failure also ends as an
        // AuthUserError.
        failure = QStringLiteral("未知错误");
        shown = failure;
    }
    // The log gets the diagnostics (method, path, transport error); the user gets words.
    m_logger.errorLog(QStringLiteral("获取用户认证信息失败"), LogType::app, failure, std::nullopt);
    co_return AuthUserResult(AuthUserError { QStringLiteral("获取用户认证信息失败: ") + shown, -1 });
}

bool ApiService::isLoggedIn()
{
    // Looks at the local store without asking the server, so a token that has expired there still
    // counts as logged in.
    const auto token = m_preferences.getString(kTokenKey);
    return token && !token->isEmpty();
}
