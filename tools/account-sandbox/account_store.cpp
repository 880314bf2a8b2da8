/*
 * Keeps accounts in a vector and live sessions in a hash from token to account id, all in memory.
 * Registration appends an account, login checks the password and opens a session, and
 * accountForToken() goes from the token to the id and on to the account. Ending sessions leaves
 * the accounts and the list of issued tokens as they are.
 */
#include "account_store.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QUuid>

namespace
{
// The 64-bit type matters: the plan's 100 * kGiB is 107374182400, which does not fit in 32 bits.
constexpr qint64 kGiB = 1024LL * 1024 * 1024;

QByteArray randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    auto *generator = QRandomGenerator::system();
    for (auto &byte : bytes) {
        byte = static_cast<char>(generator->bounded(256));
    }
    return bytes;
}
} // namespace

// The demo address and password must pass registerAccount()'s checks: its answer is dropped here,
// and front() needs the account to exist.
AccountStore::AccountStore(const QString &demoEmail, const QString &demoPassword)
{
    registerAccount(demoEmail, demoPassword, QStringLiteral("演示用户"));
    // The demo plan has been in use for a while.
    SandboxAccount &demo = m_accounts.front();
    demo.uploaded = 3 * kGiB / 2;
    demo.downloaded = 12 * kGiB + 300 * 1024 * 1024;
}

QByteArray AccountStore::hash(const QByteArray &salt, const QString &password)
{
    return QCryptographicHash::hash(salt + password.toUtf8(), QCryptographicHash::Sha256);
}

// Ignores case, so one address in two spellings is one account. The pointer leads into the vector
// and holds only until the next registration, which may move the elements.
SandboxAccount *AccountStore::find(const QString &email)
{
    for (auto &account : m_accounts) {
        if (account.email.compare(email, Qt::CaseInsensitive) == 0) {
            return &account;
        }
    }
    return nullptr;
}

std::optional<QString> AccountStore::registerAccount(const QString &email, const QString &password, const QString &name)
{
    const QString trimmed = email.trimmed();
    if (trimmed.isEmpty() || !trimmed.contains(QLatin1Char('@'))) {
        return QStringLiteral("邮箱格式不正确");
    }
    if (password.size() < 6) {
        return QStringLiteral("密码长度至少为6位");
    }
    if (find(trimmed)) {
        return QStringLiteral("该邮箱已被注册");
    }
    SandboxAccount account;
    // Accounts are never removed, so the size gives a new id each time: 1000 for the demo account,
    // 1001 for the next.
    account.id = static_cast<int>(m_accounts.size()) + 1000;
    account.email = trimmed;
    account.name = name.isEmpty() ? trimmed.section(QLatin1Char('@'), 0, 0) : name;
    account.salt = randomBytes(16);
    account.passwordHash = hash(account.salt, password);
    account.createdAt = QDateTime::currentDateTime();
    account.expiresAt = account.createdAt.addDays(30);
    account.transferEnable = 100 * kGiB;
    account.proxySecret = QString::fromLatin1(randomBytes(12).toHex());
    account.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_accounts.push_back(account);
    return std::nullopt;
}

std::optional<QString> AccountStore::login(const QString &email, const QString &password)
{
    const SandboxAccount *account = find(email.trimmed());
    // An unknown address and a wrong password give the same answer. The null test comes first
    // because the salt is read through the pointer.
    if (!account || hash(account->salt, password) != account->passwordHash) {
        return std::nullopt;
    }
    const QString token = QString::fromLatin1(randomBytes(24).toHex());
    m_sessions.insert(token, account->id);
    m_issued.append(token);
    return token;
}

const SandboxAccount *AccountStore::accountForToken(const QString &token) const
{
    const auto it = m_sessions.constFind(token);
    if (it == m_sessions.constEnd()) {
        return nullptr;
    }
    for (const auto &account : m_accounts) {
        if (account.id == it.value()) {
            return &account;
        }
    }
    return nullptr;
}

// remove() tells how many entries went, so a second logout with the same token gives false.
bool AccountStore::logout(const QString &token) { return m_sessions.remove(token) > 0; }

int AccountStore::expireAllTokens()
{
    const int count = static_cast<int>(m_sessions.size());
    m_sessions.clear();
    return count;
}
