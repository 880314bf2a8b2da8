/*
 * Checks the deployment values handed to the core, offers a compiled-in set beside them and writes
 * a set back in the same layout. Parsing walks the document field by field into a local record and
 * throws JsonShapeError at the first value that is absent, of the wrong kind or malformed, so a
 * caller gets a complete record or none. One step depends on order: the geodata site is read
 * before the download addresses, because each address is compared with it. The built-in set is
 * constructed directly, without passing through these checks.
 */
#include "core_defaults.h"

#include <QRegularExpression>
#include <QUrl>

namespace
{
// A bare host name: labels of letters, digits and hyphens joined by dots. It goes into a rule
// text ("DOMAIN-SUFFIX,{domain},Proxy") and a TLS handshake, where anything else breaks them.
bool isHostName(const QString &text)
{
    // Each label must begin and end with a letter or digit: "a-b.example" matches, while
    // "-a.example", "a..b" and an empty text do not. The pattern is static, so it is built only on
    // the first call.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?"
                                                           "(\\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*$"));
    // 253 characters is the longest a written DNS name can be. Testing the length first spares
    // matching longer text.
    return text.size() <= 253 && pattern.match(text).hasMatch();
}

[[noreturn]] void fail(const QString &problem) { throw JsonShapeError(problem.toStdString()); }

QString requiredText(const Json &object, const char *key)
{
    // optText has already thrown for a value that is not text, so nothing here means absent or
    // null. Empty text gets through and is refused by the host or URL check that follows in
    // fromJson.
    auto value = json::optText(object, key);
    if (!value) {
        fail(QStringLiteral("\"%1\" is missing").arg(QString::fromUtf8(key)));
    }
    return std::move(*value);
}

QUrl requiredUrl(const QString &text, const char *key, std::initializer_list<const char *> schemes)
{
    // Strict mode makes a malformed address invalid where the tolerant mode would repair it. That
    // matters because fromJson stores the text as given, not the parsed URL.
    const QUrl url(text, QUrl::StrictMode);
    bool schemeAllowed = false;
    for (const char *scheme : schemes) {
        schemeAllowed = schemeAllowed || url.scheme() == QLatin1String(scheme);
    }
    if (!url.isValid() || !schemeAllowed || url.host().isEmpty() || !url.userInfo().isEmpty()) {
        // The message names only the first scheme, so the list must not be empty and the preferred
        // scheme belongs first: { "https", "http" } is reported as "https".
        fail(QStringLiteral("\"%1\" is not a usable %2 address: %3")
                 .arg(QString::fromUtf8(key), QString::fromUtf8(*schemes.begin()), text));
    }
    return url;
}

bool isOnSite(const QUrl &url, const QString &domain)
{
    // Both sides are lowered because isHostName lets capitals through. The dot put before the site
    // makes the match end at a label: for "example.com", "dl.example.com" is on the site and
    // "myexample.com" is not.
    const QString host = url.host().toLower();
    const QString site = domain.toLower();
    return host == site || host.endsWith(QLatin1Char('.') + site);
}
} // namespace

// The set is created on the first call and lives until the program ends, so callers may keep the
// reference. Its designated initialisers must follow the order in which the struct declares its
// members.
const CoreDefaults &CoreDefaults::builtIn()
{
    // The same values as assets/config/core_defaults.json in the repository: a bundle that
    // lost its file still gives the core a document it can work with.
    static const CoreDefaults defaults {
        .mainlandDohResolvers
        = { QStringLiteral("https://doh.pub/dns-query"), QStringLiteral("https://dns.alidns.com/dns-query") },
        .geoxGeoip = QStringLiteral("https://github.com/MetaCubeX/meta-rules-dat/releases/download/latest/geoip.dat"),
        .geoxGeosite
        = QStringLiteral("https://github.com/MetaCubeX/meta-rules-dat/releases/download/latest/geosite.dat"),
        .geoxMmdb = QStringLiteral("https://github.com/MetaCubeX/meta-rules-dat/releases/download/latest/geoip.metadb"),
        .geoxAsn
        = QStringLiteral("https://github.com/MetaCubeX/meta-rules-dat/releases/download/latest/GeoLite2-ASN.mmdb"),
        .geodataSiteDomain = QStringLiteral("github.com"),
        .latencyTestUrl = QStringLiteral("http://cp.cloudflare.com/"),
        .realityServerName = QStringLiteral("www.microsoft.com"),
    };
    return defaults;
}

CoreDefaults CoreDefaults::fromJson(const Json &document)
{
    if (!document.is_object()) {
        fail(QStringLiteral("expected an object"));
    }
    CoreDefaults defaults;
    const auto resolvers = json::optTextList(document, "mainland-doh-resolvers");
    if (!resolvers || resolvers->size() != kMainlandResolverCount) {
        fail(QStringLiteral("\"mainland-doh-resolvers\" needs %1 addresses").arg(kMainlandResolverCount));
    }
    // Called only for its exception; the list is stored once every address has passed.
    for (const QString &resolver : *resolvers) {
        (void)requiredUrl(resolver, "mainland-doh-resolvers", { "https" });
    }
    defaults.mainlandDohResolvers = *resolvers;

    defaults.geodataSiteDomain = requiredText(document, "geodata-site-domain");
    if (!isHostName(defaults.geodataSiteDomain)) {
        fail(QStringLiteral("\"geodata-site-domain\" is not a host name: %1").arg(defaults.geodataSiteDomain));
    }
    const auto geox = json::optObject(document, "geox-url");
    if (!geox) {
        fail(QStringLiteral("\"geox-url\" is missing"));
    }
    // The pointers lead into the local record, so the loop below fills it in place, and the first
    // bad address in this order is the one reported.
    const std::pair<const char *, QString *> files[] = { { "geoip", &defaults.geoxGeoip },
        { "geosite", &defaults.geoxGeosite }, { "mmdb", &defaults.geoxMmdb }, { "asn", &defaults.geoxAsn } };
    for (const auto &[key, target] : files) {
        *target = requiredText(*geox, key);
        const QUrl url = requiredUrl(*target, key, { "https", "http" });
        if (!isOnSite(url, defaults.geodataSiteDomain)) {
            fail(QStringLiteral("\"geox-url\" \"%1\" is not on %2: %3")
                     .arg(QString::fromUtf8(key), defaults.geodataSiteDomain, *target));
        }
    }

    defaults.latencyTestUrl = requiredText(document, "latency-test-url");
    (void)requiredUrl(defaults.latencyTestUrl, "latency-test-url", { "http" });

    defaults.realityServerName = requiredText(document, "reality-server-name");
    if (!isHostName(defaults.realityServerName)) {
        fail(QStringLiteral("\"reality-server-name\" is not a host name: %1").arg(defaults.realityServerName));
    }
    return defaults;
}

Json CoreDefaults::toJson() const
{
    // The library makes an object of a braced list only when every element is a pair that starts
    // with text; one element of another form would turn the whole into an array. The keys must
    // stay equal to those fromJson reads.
    return Json { { "mainland-doh-resolvers", json::textList(mainlandDohResolvers) },
        { "geox-url",
            Json { { "geoip", json::str(geoxGeoip) }, { "geosite", json::str(geoxGeosite) },
                { "mmdb", json::str(geoxMmdb) }, { "asn", json::str(geoxAsn) } } },
        { "geodata-site-domain", json::str(geodataSiteDomain) }, { "latency-test-url", json::str(latencyTestUrl) },
        { "reality-server-name", json::str(realityServerName) } };
}
