#pragma once

#include "app/models/login_model.h"
#include "app/models/node_model.h"
#include "app/models/sys_config_model.h"
#include "app/models/update_version_model.h"
#include "app/models/user_model.h"

#include <QCoroTask>
#include <QString>
#include <QVariantMap>

#include <variant>
#include <vector>

class AppConfigManager;
class AppLogger;
class HttpClient;
class SharedPreferencesUtil;

// What `fetchAuthUser` gives instead of a node: {"errorMsg": text, "errorCode": code}.
// Code -1 means the request itself failed; otherwise it is the envelope's "ret".
struct AuthUserError {
    QString errorMsg;
    int errorCode = 0;

    [[nodiscard]] QVariantMap toMap() const
    {
        return { { QStringLiteral("errorMsg"), errorMsg }, { QStringLiteral("errorCode"), errorCode } };
    }
    bool operator==(const AuthUserError &) const = default;
};

using AuthUserResult = std::variant<NodeModel, AuthUserError>;

// The account service's operations. Each is one request through the HttpClient; the results
// become records, some of which are handed to AppConfigManager. Every operation except
// `fetchAuthUser` and `isLoggedIn` logs its failure and rethrows it (an HttpException for a
// business failure, an HttpTransportError when the transport gave up, a JsonShapeError for a
// reply of the wrong shape).
class ApiService
{
public:
    // The app's own version, sent with the version check.
    static inline const QString kAppVersion = QStringLiteral("2.2.3");
    // Far more nodes than any subscription holds; a longer list is cut here, with a warning,
    // instead of being rendered into a configuration the core would choke on.
    static constexpr std::size_t kMaxNodes = 20000;

    ApiService(HttpClient &client, SharedPreferencesUtil &preferences, AppConfigManager &config, AppLogger &logger);
    static ApiService &getInstance();

    // First call: readies the preference store and the client; later calls do nothing.
    QCoro::Task<> initialize();
    [[nodiscard]] bool isInitialized() const { return m_initialized; }

    // Stores the e-mail, the password (protected) and the token; hands the record to AppConfigManager.
    QCoro::Task<LoginModel> login(QString email, QString password);
    // True when the reply's "ret" is 1. (`register` itself is a C++ keyword.)
    QCoro::Task<bool> registerUser(QString email, QString password, QString name);
    // Forgets the token, the credentials and the login record whatever the server answers;
    // a failed request is still passed on to the caller afterwards.
    QCoro::Task<bool> logout();
    // Also hands the list to AppConfigManager.
    QCoro::Task<std::vector<NodeModel>> fetchNodes();
    QCoro::Task<UserModel> fetchUserInfo();
    // Also hands the record to AppConfigManager.
    QCoro::Task<SysConfigModel> fetchSysConfig();
    QCoro::Task<UpdateVersionModel> fetchUpdateVersion();
    // The current user's node, or an AuthUserError. Never throws.
    QCoro::Task<AuthUserResult> fetchAuthUser();
    // True when a non-empty token is stored.
    [[nodiscard]] bool isLoggedIn();

private:
    HttpClient &m_client;
    SharedPreferencesUtil &m_preferences;
    AppConfigManager &m_config;
    AppLogger &m_logger;
    bool m_initialized = false;
};
