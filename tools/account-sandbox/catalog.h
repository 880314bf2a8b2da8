#pragma once

#include "account_store.h"
#include "sandbox_json.h"

#include <QString>

#include <optional>

class NodeListeners;

// How the login reply carries the token and the account; servers differ, and the client must
// read all of these.
enum class LoginShape {
    // "token" at the top and in "data", the account in "data" → "user".
    token,
    // Only "data" → "access_token", the account in "data" → "user".
    accessToken,
    // "token" at the top and in "data", the account fields right in "data".
    flat,
};

[[nodiscard]] std::optional<LoginShape> loginShapeFromName(const QString &name);

// What the sandbox serves besides accounts: nodes, plans, links, the version record and the
// web pages the links lead to.
class Catalog
{
public:
    explicit Catalog(const NodeListeners &listeners);

    // The base of the links: the sandbox's own plain-HTTP address.
    void setBaseUrl(const QString &url) { m_baseUrl = url; }
    void setLoginShape(LoginShape shape) { m_loginShape = shape; }
    // Fields given here replace those of the version record.
    void mergeVersion(const Json &fields);
    // Offers a release: "none" (the client's own version), "optional" (a newer one the user
    // may skip) or "forced" (a newer one that must be installed). False for another name.
    bool offerUpdate(const QString &kind);

    // Every kind of node; VLESS ones only when the client says it understands them.
    [[nodiscard]] Json nodes(bool withVless) const;
    // The node the service assigns to the user.
    [[nodiscard]] Json authUserNode() const;
    [[nodiscard]] Json loginReply(const SandboxAccount &account, const QString &token) const;
    [[nodiscard]] Json userInfo(const SandboxAccount &account) const;
    [[nodiscard]] Json sysConfig() const;
    [[nodiscard]] Json version() const;
    // The HTML of a page under /pages/, or nothing for an unknown name.
    [[nodiscard]] std::optional<QByteArray> page(const QString &name) const;

    // How many node listeners the catalogue needs.
    static constexpr int kListeningNodes = 8;

private:
    [[nodiscard]] QString link(const QString &page) const { return m_baseUrl + QStringLiteral("/pages/") + page; }
    [[nodiscard]] Json userData(const SandboxAccount &account) const;
    [[nodiscard]] Json loginLinks() const;

    const NodeListeners &m_listeners;
    QString m_baseUrl;
    LoginShape m_loginShape = LoginShape::token;
    Json m_version;
};
