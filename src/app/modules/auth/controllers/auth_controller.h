#pragma once

#include "app/routes/route_controller.h"

// moc cannot read the C++20 library headers these pull in, and needs nothing of them.
#ifndef Q_MOC_RUN
#include <QCoroTask>
#endif
#include <QString>
#include <QtQml/qqmlregistration.h>

class ApiService;
class AppConfigManager;
class AppDialogs;
class AppLogger;
class Router;
class SharedPreferencesUtil;
class UrlLauncher;

// The login and registration screens' one controller: "/register" is pushed over "/login" and
// uses the same instance, so the texts and flags survive going back and forth. Forms validate
// when they are submitted, not while the user types.
class AuthController : public RouteController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Looked up through the controller registry")
    Q_PROPERTY(QString loginEmail READ loginEmail WRITE setLoginEmail NOTIFY loginEmailChanged)
    Q_PROPERTY(QString loginPassword READ loginPassword WRITE setLoginPassword NOTIFY loginPasswordChanged)
    Q_PROPERTY(bool passwordVisible READ passwordVisible NOTIFY passwordVisibleChanged)
    Q_PROPERTY(bool loggingIn READ loggingIn NOTIFY loggingInChanged)
    Q_PROPERTY(bool rememberMe READ rememberMe WRITE setRememberMe NOTIFY rememberMeChanged)
    Q_PROPERTY(QString registerEmail READ registerEmail WRITE setRegisterEmail NOTIFY registerEmailChanged)
    Q_PROPERTY(QString registerPassword READ registerPassword WRITE setRegisterPassword NOTIFY registerPasswordChanged)
    Q_PROPERTY(QString registerConfirmPassword READ registerConfirmPassword WRITE setRegisterConfirmPassword NOTIFY
            registerConfirmPasswordChanged)
    Q_PROPERTY(bool registerPasswordVisible READ registerPasswordVisible NOTIFY registerPasswordVisibleChanged)
    Q_PROPERTY(bool registerConfirmPasswordVisible READ registerConfirmPasswordVisible NOTIFY
            registerConfirmPasswordVisibleChanged)
    Q_PROPERTY(bool registering READ registering NOTIFY registeringChanged)

public:
    static constexpr int kMinPasswordLength = 6;

    struct Services {
        Router &router;
        AppDialogs &dialogs;
        AppLogger &logger;
        ApiService &api;
        SharedPreferencesUtil &preferences;
        AppConfigManager &config;
        UrlLauncher &urls;
    };

    explicit AuthController(Services services, QObject *parent = nullptr);

    // The start hook: pre-fills the login form when the user asked to be remembered.
    void _initRememberMe();
    void onInit() override { _initRememberMe(); }

    [[nodiscard]] QString loginEmail() const { return m_loginEmail; }
    void setLoginEmail(const QString &text);
    [[nodiscard]] QString loginPassword() const { return m_loginPassword; }
    void setLoginPassword(const QString &text);
    [[nodiscard]] bool passwordVisible() const { return m_passwordVisible; }
    [[nodiscard]] bool loggingIn() const { return m_loggingIn; }
    [[nodiscard]] bool rememberMe() const { return m_rememberMe; }
    void setRememberMe(bool remember);
    [[nodiscard]] QString registerEmail() const { return m_registerEmail; }
    void setRegisterEmail(const QString &text);
    [[nodiscard]] QString registerPassword() const { return m_registerPassword; }
    void setRegisterPassword(const QString &text);
    [[nodiscard]] QString registerConfirmPassword() const { return m_registerConfirmPassword; }
    void setRegisterConfirmPassword(const QString &text);
    [[nodiscard]] bool registerPasswordVisible() const { return m_registerPasswordVisible; }
    [[nodiscard]] bool registerConfirmPasswordVisible() const { return m_registerConfirmPasswordVisible; }
    [[nodiscard]] bool registering() const { return m_registering; }

    // The fields' rules: the message to show, or an empty text when the value is acceptable.
    [[nodiscard]] Q_INVOKABLE QString validateUsername(const QString &text) const;
    [[nodiscard]] Q_INVOKABLE QString validateLoginPassword(const QString &text) const;
    [[nodiscard]] Q_INVOKABLE QString validateRegisterPassword(const QString &text) const;
    [[nodiscard]] Q_INVOKABLE QString validateConfirmPassword(const QString &text, const QString &password) const;
    // The name an account gets from its e-mail: the part before the first "@".
    [[nodiscard]] static QString nameFromEmail(const QString &email);

    Q_INVOKABLE void login();
    Q_INVOKABLE void registerAccount();
    Q_INVOKABLE void forgotPassword();
    Q_INVOKABLE void togglePasswordVisibility();
    Q_INVOKABLE void toggleRegisterPasswordVisibility();
    Q_INVOKABLE void toggleRegisterConfirmPasswordVisibility();
    // Leaves the registration screen for the login screen.
    Q_INVOKABLE void backToLogin();

#ifndef Q_MOC_RUN
    QCoro::Task<> saveLoginInfo();
    QCoro::Task<> doLogin();
    QCoro::Task<> doRegister();
#endif

Q_SIGNALS:
    void loginEmailChanged();
    void loginPasswordChanged();
    void passwordVisibleChanged();
    void loggingInChanged();
    void rememberMeChanged();
    void registerEmailChanged();
    void registerPasswordChanged();
    void registerConfirmPasswordChanged();
    void registerPasswordVisibleChanged();
    void registerConfirmPasswordVisibleChanged();
    void registeringChanged();

private:
    void setLoggingIn(bool value);
    void setRegistering(bool value);
    void showError(const QString &message);

    Services m_services;
    QString m_loginEmail;
    QString m_loginPassword;
    bool m_passwordVisible = false;
    bool m_loggingIn = false;
    bool m_rememberMe = false;
    QString m_registerEmail;
    QString m_registerPassword;
    QString m_registerConfirmPassword;
    bool m_registerPasswordVisible = false;
    bool m_registerConfirmPasswordVisible = false;
    bool m_registering = false;
};
