#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// One account of the sandbox with its plan. Passwords are kept only as salted hashes.
struct SandboxAccount {
    int id = 0;
    QString email;
    QString name;
    QByteArray salt;
    QByteArray passwordHash;
    QDateTime createdAt;
    QDateTime expiresAt;
    qint64 transferEnable = 0;
    qint64 uploaded = 0;
    qint64 downloaded = 0;
    // The account's own proxy secret and user id, as plans carry them.
    QString proxySecret;
    QString uuid;
};

// The in-memory account store: accounts, sessions (tokens), and the one demo account.
class AccountStore
{
public:
    AccountStore(const QString &demoEmail, const QString &demoPassword);

    // An error message in the service's words, or nothing when the account was created.
    std::optional<QString> registerAccount(const QString &email, const QString &password, const QString &name);
    // A fresh token, or nothing for a wrong e-mail or password.
    std::optional<QString> login(const QString &email, const QString &password);
    [[nodiscard]] const SandboxAccount *accountForToken(const QString &token) const;
    bool logout(const QString &token);
    // Every live token stops working; returns how many there were.
    int expireAllTokens();

    [[nodiscard]] const QStringList &issuedTokens() const { return m_issued; }
    [[nodiscard]] int liveTokenCount() const { return static_cast<int>(m_sessions.size()); }

private:
    SandboxAccount *find(const QString &email);
    static QByteArray hash(const QByteArray &salt, const QString &password);

    std::vector<SandboxAccount> m_accounts;
    QHash<QString, int> m_sessions; // token → account id
    QStringList m_issued;
};
