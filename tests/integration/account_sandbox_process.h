#pragma once

#include "app/models/json.h"

#include <QCoroTask>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// The account sandbox as a child process on free loopback ports, with its /__sandbox/
// control endpoints wrapped for tests. With TLS it also serves HTTPS with a self-signed
// certificate generated (with openssl) into a private temporary directory.
class AccountSandbox
{
public:
    static inline const QString kDemoEmail = QStringLiteral("demo@kelmar.invalid");
    static inline const QString kDemoPassword = QStringLiteral("kelmar-demo-8383");

    struct Options {
        bool tls = false;
        QStringList extraArguments;
    };

    AccountSandbox();
    explicit AccountSandbox(Options options);
    ~AccountSandbox();

    // Empty when it runs; otherwise why it does not.
    [[nodiscard]] const QString &startError() const { return m_error; }
    [[nodiscard]] QString httpUrl() const;
    [[nodiscard]] QString httpsUrl() const;
    [[nodiscard]] QString certificateFile() const;

    // Control calls; they block the test (spinning the event loop) until answered.
    Json control(const QByteArray &method, const QString &command, const std::optional<Json> &body = std::nullopt);
    QCoro::Task<Json> controlAsync(QByteArray method, QString command, std::optional<Json> body = std::nullopt);
    void addFault(const Json &spec);
    void clearFaults();
    [[nodiscard]] int hits(const QString &path);
    int expireTokens();
    [[nodiscard]] QStringList issuedTokens();
    void setLoginShape(const QString &shape);

private:
    bool makeCertificate();
    bool start(const Options &options);

    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_httpPort = 0;
    quint16 m_httpsPort = 0;
    QString m_error;
};
