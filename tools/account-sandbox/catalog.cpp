#include "catalog.h"

#include "node_listeners.h"

#include <QLocale>

using sandboxjson::str;

namespace
{
constexpr auto kDateFormat = "yyyy-MM-dd HH:mm:ss";

// Writes the time without a zone; account times start from currentDateTime(), so they read as
// local time.
QString date(const QDateTime &time) { return time.toString(QString::fromLatin1(kDateFormat)); }

QString gigabytes(qint64 bytes)
{
    return QString::number(static_cast<double>(bytes) / (1024.0 * 1024.0 * 1024.0), 'f', 2) + QStringLiteral("GB");
}

// The name is the last part of a link's path and the key for page(); the title is UTF-8 text for
// the HTML. A name passed to link() needs an entry in the table, or page() finds nothing for it.
struct PageInfo {
    const char *name;
    const char *title;
};

// The pages that the links point at.
constexpr PageInfo kPages[] = {
    { "home", "首页" },
    { "aff", "邀请返利" },
    { "login", "网页登录" },
    { "login-ke", "备用登录" },
    { "buy", "购买套餐" },
    { "ticket", "工单支持" },
    { "register", "注册" },
    { "reset", "找回密码" },
    { "tutorial", "使用教程" },
    { "profile", "个人资料" },
    { "download", "下载" },
    { "clash", "配置文件" },
    { "subscribe", "订阅" },
    { "subscribe2", "备用订阅" },
};
} // namespace

std::optional<LoginShape> loginShapeFromName(const QString &name)
{
    if (name == QStringLiteral("token")) {
        return LoginShape::token;
    }
    if (name == QStringLiteral("access_token")) {
        return LoginShape::accessToken;
    }
    if (name == QStringLiteral("flat")) {
        return LoginShape::flat;
    }
    return std::nullopt;
}

// Keeps a reference, so the listeners must outlive the catalogue; nodes() asks them for the ports
// on each call.
Catalog::Catalog(const NodeListeners &listeners)
    : m_listeners(listeners)
{
    // The two null download fields stand for "no address set". version() fills them in later,
    // since the base URL is not known yet at this point.
    m_version = Json { { "id", 1 }, { "appname", "Kelmar" }, { "appversion", "2.2.3" }, { "appdownload", nullptr },
        { "appmsg", "当前已是最新版本" }, { "appdown", nullptr }, { "versionupdate", 0 } };
}

// Adds or replaces one key at a time, so keys that are not given keep their value. A null for
// "appdownload" or "appdown" brings back the sandbox's own download link in version().
void Catalog::mergeVersion(const Json &fields)
{
    for (const auto &[key, value] : fields.items()) {
        m_version[key] = value;
    }
}

// Each kind sets the same three fields, so one offer fully replaces the one before, while other
// merged fields, such as a download address, stay. After "forced", "none" puts the version back to
// 2.2.3 and "versionupdate" to 0. An unknown kind changes nothing.
bool Catalog::offerUpdate(const QString &kind)
{
    if (kind == QStringLiteral("none")) {
        mergeVersion(Json { { "appversion", "2.2.3" }, { "appmsg", "当前已是最新版本" }, { "versionupdate", 0 } });
        return true;
    }
    if (kind == QStringLiteral("optional")) {
        mergeVersion(Json {
            { "appversion", "v2.3.0" }, { "appmsg", "新增节点测速\n修复若干已知问题" }, { "versionupdate", 0 } });
        return true;
    }
    if (kind == QStringLiteral("forced")) {
        mergeVersion(
            Json { { "appversion", "3.0.0" }, { "appmsg", "重要安全更新，请立即升级" }, { "versionupdate", 1 } });
        return true;
    }
    return false;
}

Json Catalog::nodes(bool withVless) const
{
    const auto port = [this](int index) { return m_listeners.port(index); };
    const std::string host = "127.0.0.1";
    Json list = Json::array();
    const auto add = [&list](Json node, bool isVless, bool withVless) {
        if (!isVless || withVless) {
            list.push_back(std::move(node));
        }
    };
    add(Json { { "id", 1 }, { "name", "🇭🇰 香港 01 Shadowsocks" }, { "host", host }, { "group", "标准" },
            { "type", "shadowsocks" }, { "port", port(0) }, { "passwd", "sandbox-ss-secret" },
            { "method", "aes-256-gcm" }, { "udp", 1 }, { "ip", host }, { "online_users", 12 }, { "country_code", "HK" },
            { "leables", "低延迟 | 流媒体" }, { "traffic_rate", 1 } },
        false, withVless);
    add(Json { { "id", 2 }, { "name", "🇯🇵 日本 01 VMess" }, { "host", host }, { "group", "标准" }, { "type", "vmess" },
            { "port", port(1) }, { "uuid", "7f1b8a52-2c58-4d1e-9a65-0d3c1f6b1a01" }, { "method", "auto" },
            { "v2_alter_id", 0 }, { "v2_net", "tcp" }, { "udp", 1 }, { "country_code", "JP" }, { "traffic_rate", 1 } },
        false, withVless);
    add(Json { { "id", 3 }, { "name", "🇯🇵 日本 02 VMess WS TLS" }, { "host", host }, { "group", "高级" },
            { "type", "vmess" }, { "port", port(2) }, { "uuid", "7f1b8a52-2c58-4d1e-9a65-0d3c1f6b1a02" },
            { "method", "auto" }, { "v2_alter_id", 0 }, { "v2_net", "ws" }, { "v2_host", "ws.sandbox.kelmar.invalid" },
            { "v2_path", "/ray" }, { "v2_tls", "tls" }, { "country_code", "JP" }, { "traffic_rate", 2 } },
        false, withVless);
    add(Json { { "id", 4 }, { "name", "🇸🇬 新加坡 01 Trojan" }, { "host", host }, { "group", "标准" },
            { "type", "trojan" }, { "port", port(3) }, { "passwd", "sandbox-trojan-secret" },
            { "sni", "trojan.sandbox.kelmar.invalid" }, { "udp", 1 }, { "country_code", "SG" }, { "traffic_rate", 1 } },
        false, withVless);
    add(Json { { "id", 5 }, { "name", "🇺🇸 美国 01 VLESS" }, { "host", host }, { "group", "标准" }, { "type", "vless" },
            { "port", port(4) }, { "uuid", "7f1b8a52-2c58-4d1e-9a65-0d3c1f6b1a05" }, { "v2_net", "tcp" },
            { "v2_sni", "vless.sandbox.kelmar.invalid" }, { "country_code", "US" }, { "traffic_rate", 1 } },
        true, withVless);
    add(Json { { "id", 6 }, { "name", "🇺🇸 美国 02 VLESS Reality" }, { "host", host }, { "group", "高级" },
            { "type", "vless" }, { "port", port(5) }, { "uuid", "7f1b8a52-2c58-4d1e-9a65-0d3c1f6b1a06" },
            { "v2_net", "tcp" }, { "v2_sni", "reality.sandbox.kelmar.invalid" }, { "vless", 1 },
            { "flow", "xtls-rprx-vision" }, { "fingerprint", "chrome" },
            { "public_key", "SANDBOXsandboxSANDBOXsandboxSANDBOXsandbox0" }, { "short_id", "6ba85179" },
            { "reality", 1 }, { "country_code", "US" }, { "traffic_rate", 2 } },
        true, withVless);
    add(Json { { "id", 7 }, { "name", "🇩🇪 德国 01 V2Ray (VMess)" }, { "host", host }, { "group", "标准" },
            { "type", "v2ray" }, { "port", port(6) }, { "uuid", "7f1b8a52-2c58-4d1e-9a65-0d3c1f6b1a07" },
            { "method", "auto" }, { "v2_alter_id", 0 }, { "v2_net", "tcp" }, { "vless", 0 }, { "country_code", "DE" },
            { "traffic_rate", 1 } },
        false, withVless);
    add(Json { { "id", 8 }, { "name", "🇩🇪 德国 02 V2Ray (VLESS)" }, { "host", host }, { "group", "高级" },
            { "type", "v2ray" }, { "port", port(7) }, { "uuid", "7f1b8a52-2c58-4d1e-9a65-0d3c1f6b1a08" },
            { "v2_net", "tcp" }, { "v2_sni", "v2ray.sandbox.kelmar.invalid" }, { "vless", 1 },
            { "vless_pulkey", "SANDBOXsandboxSANDBOXsandboxSANDBOXsandbox8" }, { "short_id", "0c" },
            { "country_code", "DE" }, { "traffic_rate", 1 } },
        true, withVless);
    add(Json { { "id", 9 }, { "name", "维护中 01 (端口已关闭)" }, { "host", host }, { "group", "标准" },
            { "type", "shadowsocks" }, { "port", m_listeners.closedPort() }, { "passwd", "sandbox-ss-secret" },
            { "method", "chacha20-ietf-poly1305" }, { "udp", 0 }, { "country_code", "KR" }, { "leables", "维护中" },
            { "traffic_rate", 1 } },
        false, withVless);
    return list;
}

// This is node 1, the Shadowsocks one. The argument makes no difference to it, as that node is
// added either way.
Json Catalog::authUserNode() const { return nodes(true).front(); }

// The common account record: loginReply() uses it whole, userInfo() cuts fields from it.
// "unusedTraffic" is rounded text, while "transfer_enable", "u" and "d" are exact byte counts.
Json Catalog::userData(const SandboxAccount &account) const
{
    return Json { { "id", account.id }, { "email", str(account.email) }, { "name", str(account.name) },
        { "avatar", str(link(QStringLiteral("profile")) + QStringLiteral("#avatar")) },
        { "created_at", str(date(account.createdAt)) }, { "updated_at", str(date(account.createdAt)) },
        { "nickname", str(account.name) }, { "account", str(account.email) }, { "port", 10086 },
        { "passwd", str(account.proxySecret) }, { "uuid", str(account.uuid) },
        { "transfer_enable", account.transferEnable },
        { "unusedTraffic", str(gigabytes(account.transferEnable - account.uploaded - account.downloaded)) },
        { "u", account.uploaded }, { "d", account.downloaded }, { "t", account.createdAt.toSecsSinceEpoch() },
        { "enable", 1 }, { "speed_limit", 0 }, { "credit", 0 }, { "expired_at", str(date(account.expiresAt)) },
        { "ban_time", nullptr }, { "level", "1" }, { "group", "标准" },
        { "last_login", account.createdAt.toSecsSinceEpoch() }, { "reset_time", nullptr }, { "invite_num", 3 },
        { "user_group_id", 1 }, { "status", 1 }, { "code", "" } };
}

Json Catalog::loginLinks() const
{
    return Json { { "tutorial", str(link(QStringLiteral("tutorial"))) },
        { "swoftdownload", str(link(QStringLiteral("download"))) }, { "affurl", str(link(QStringLiteral("aff"))) },
        { "user_login_url", str(link(QStringLiteral("login"))) }, { "user_buy", str(link(QStringLiteral("buy"))) },
        { "user_ticket", str(link(QStringLiteral("ticket"))) }, { "clash_config", str(link(QStringLiteral("clash"))) },
        { "subUrl", str(link(QStringLiteral("subscribe"))) }, { "subUrl2", str(link(QStringLiteral("subscribe2"))) } };
}

Json Catalog::loginReply(const SandboxAccount &account, const QString &token) const
{
    Json data = Json::object();
    switch (m_loginShape) {
    case LoginShape::token:
        data["token"] = str(token);
        data["user"] = userData(account);
        break;
    case LoginShape::accessToken:
        data["access_token"] = str(token);
        data["user"] = userData(account);
        break;
    case LoginShape::flat:
        // The whole record is assigned first; the other way round, the assignment would wipe out
        // the token.
        data = userData(account);
        data["token"] = str(token);
        break;
    }
    // A named variable, because items() only refers to the object, and a temporary could be gone
    // before the loop body runs.
    const Json links = loginLinks();
    for (const auto &[key, value] : links.items()) {
        data[key] = value;
    }
    Json reply { { "ret", 1 }, { "msg", "登录成功" } };
    if (m_loginShape != LoginShape::accessToken) {
        reply["token"] = str(token);
    }
    reply["data"] = std::move(data);
    return reply;
}

// Works on a copy from userData(), so a field added there shows up here too unless its key joins
// the list below. "account", "nickname" and "expired_at" stay.
Json Catalog::userInfo(const SandboxAccount &account) const
{
    Json info = userData(account);
    // The plan reply has no e-mail, name, avatar or dates of its own.
    for (const char *key : { "email", "name", "avatar", "created_at", "updated_at" }) {
        info.erase(key);
    }
    return info;
}

// Shares keys such as "affurl" and "user_buy" with loginLinks(); both must name the same page for
// the two replies to agree.
Json Catalog::sysConfig() const
{
    return Json { { "app_name", "Kelmar 沙箱" }, { "app_url", str(link(QStringLiteral("home"))) },
        { "affurl", str(link(QStringLiteral("aff"))) }, { "user_login_url", str(link(QStringLiteral("login"))) },
        { "user_login_url_ke", str(link(QStringLiteral("login-ke"))) },
        { "user_buy", str(link(QStringLiteral("buy"))) }, { "user_ticket", str(link(QStringLiteral("ticket"))) },
        { "user_reg", str(link(QStringLiteral("register"))) }, { "user_reset", str(link(QStringLiteral("reset"))) },
        { "user_tutorial", str(link(QStringLiteral("tutorial"))) },
        { "user_rofile", str(link(QStringLiteral("profile"))) },
        { "user_download", str(link(QStringLiteral("download"))) }, { "tag", 1 } };
}

// Fills the links into a copy, so the stored record keeps its nulls and a later setBaseUrl() still
// takes effect. An address given through mergeVersion() is not null and is left alone.
Json Catalog::version() const
{
    Json record = m_version;
    for (const char *key : { "appdownload", "appdown" }) {
        if (record[key].is_null()) {
            record[key] = str(link(QStringLiteral("download")));
        }
    }
    return record;
}

std::optional<QByteArray> Catalog::page(const QString &name) const
{
    for (const auto &info : kPages) {
        if (name == QLatin1String(info.name)) {
            const QString title = QString::fromUtf8(info.title);
            // The one arg() call fills both %1 places with the title.
            return QStringLiteral(
                "<!doctype html><html lang=\"zh\"><head><meta charset=\"utf-8\"><title>%1</title></head>"
                "<body><h1>Kelmar 沙箱 · %1</h1><p>这是本地账户沙箱提供的演示页面。</p></body></html>\n")
                .arg(title)
                .toUtf8();
        }
    }
    return std::nullopt;
}
