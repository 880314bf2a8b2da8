#pragma once

#include "json.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>
#include <span>

// Values the client hands to the core that only the real core contacts: the mainland DNS
// resolvers, where the geodata updates come from, the connectivity-check URL of latency tests
// and the server name of VLESS entries whose node names none. They are deployment data, read
// once at start from assets/config/core_defaults.json beside the program; the built-in set is
// what a bundle without that file (or with a broken one) uses, and the file in the repository
// carries the same values. Nothing on this machine (the development core, the tests) contacts
// them.
struct CoreDefaults {
    static constexpr int kMainlandResolverCount = 2;

    // Two DNS-over-HTTPS resolvers inside the mainland, used for the main and the proxy-server
    // name servers and for mainland names in the name-server policy.
    QStringList mainlandDohResolvers;
    // The "geox-url" download addresses, in the document's order.
    QString geoxGeoip;
    QString geoxGeosite;
    QString geoxMmdb;
    QString geoxAsn;
    // The site that serves the geodata releases. The first rule sends it through the proxy, so
    // the four addresses must be on it.
    QString geodataSiteDomain;
    // The plain-HTTP connectivity-check URL the core fetches through a proxy to measure its
    // delay; only handed to the core, as "test-url".
    QString latencyTestUrl;
    // TLS server name of a VLESS entry whose node names none.
    QString realityServerName;

    [[nodiscard]] static const CoreDefaults &builtIn();
    // The shape of the deployment file. Throws JsonShapeError naming the first problem: every
    // key is required, so a half-edited file is not silently mixed with the built-in values.
    [[nodiscard]] static CoreDefaults fromJson(const Json &document);
    [[nodiscard]] Json toJson() const;

    bool operator==(const CoreDefaults &) const = default;
};

// The fixed host-named parts of the core configuration document: the same for every deployment.
namespace coredefaults
{
// Resolvers outside the mainland: policy for non-mainland names and the fallback list. These
// are fixed parts of the document the core expects, not deployment choices.
inline constexpr std::array<const char *, 2> kForeignPolicyResolvers = {
    "https://1.1.1.1/dns-query",
    "https://8.8.8.8/dns-query",
};
inline constexpr std::array<const char *, 5> kFallbackResolvers = {
    "https://1.0.0.1/dns-query",
    "https://1.1.1.1/dns-query",
    "https://8.8.8.8/dns-query",
    "https://9.9.9.9/dns-query",
    "https://208.67.222.222/dns-query",
};

// Names that must get real addresses while the DNS answers everything else with fake ones:
// local names, connectivity checks, time servers, STUN and services that break behind fake
// addresses (music apps that check the address they reach, one-tap logins that identify the
// line, banks). They are matched against queries, never contacted by the client. Order
// matters: the core keeps it, and the kinds are listed in the order the document carries them.
namespace fakeip
{
using Patterns = std::span<const char *const>;

inline constexpr std::array<const char *, 2> kLocalNetwork = { "+.lan", "+.local" };
inline constexpr std::array<const char *, 1> kAppMarket = { "+.market.xiaomi.com" };
inline constexpr std::array<const char *, 2> kSystemVendors = { "+.microsoft.com", "+.apple.com" };
inline constexpr std::array<const char *, 2> kGameConsoles = { "+.srv.nintendo.net", "+.stun.playstation.net" };
inline constexpr std::array<const char *, 4> kWindowsChecks
    = { "+.msftconnecttest.com", "+.msftncsi.com", "+.xboxlive.com", "+.ipv6.microsoft.com" };
inline constexpr std::array<const char *, 2> kAndroidChecks
    = { "+.connectivitycheck.gstatic.com", "+.connectivitycheck.android.com" };
inline constexpr std::array<const char *, 3> kStunWildcards = { "+.stun.*.*", "+.stun.*.*.*", "+.stun.*.*.*.*" };
inline constexpr std::array<const char *, 4> kTimeWildcards = { "+.time.*", "+.ntp.*", "+.time.*.*", "+.ntp.*.*" };
inline constexpr std::array<const char *, 2> kWindowsCheckWildcards = { "+.*.msftconnecttest.com", "+.*.msftncsi.com" };
inline constexpr std::array<const char *, 24> kTimeServers = {
    "+.pool.ntp.org",
    "+.time.*.com",
    "+.time.*.gov",
    "+.time.*.edu.cn",
    "+.time1.*.com",
    "+.time2.*.com",
    "+.time3.*.com",
    "+.time4.*.com",
    "+.time5.*.com",
    "+.time6.*.com",
    "+.time7.*.com",
    "+.ntp.*.com",
    "+.ntp1.*.com",
    "+.ntp2.*.com",
    "+.ntp3.*.com",
    "+.ntp4.*.com",
    "+.ntp5.*.com",
    "+.ntp6.*.com",
    "+.ntp7.*.com",
    "+.ntp.*.gov",
    "+.ntp.*.edu.cn",
    "+.time.nist.gov",
    "+.time.windows.com",
    "+.ntp.aliyun.com",
};
inline constexpr std::array<const char *, 22> kMusicServices = {
    "+.music.163.com",
    "+.126.net",
    "+.y.qq.com",
    "+.music.tc.qq.com",
    "+.qqmusic.qq.com",
    "+.kg.qq.com",
    "+.kugou.com",
    "+.kgimg.com",
    "+.kuwo.cn",
    "+.koowo.com",
    "+.xiami.com",
    "+.xiami.net",
    "+.migu.cn",
    "+.taihe.com",
    "+.qianqian.com",
    "+.music.baidu.com",
    "+.ximalaya.com",
    "+.xmcdn.com",
    "+.lizhi.fm",
    "+.qingting.fm",
    "+.changba.com",
    "+.douban.fm",
};
inline constexpr std::array<const char *, 1> kModuleProxy = { "+.proxy.golang.org" };
inline constexpr std::array<const char *, 2> kVideoCdn = { "+.bilivideo.com", "+.hdslb.com" };
inline constexpr std::array<const char *, 10> kLoginTravelBank = {
    "+.cmpassport.com",
    "+.id6.me",
    "+.open.e.189.cn",
    "+.mdn.open.wo.cn",
    "+.opencloud.wostore.cn",
    "+.auth.wosms.cn",
    "+.12306.cn",
    "+.gov.cn",
    "+.icbc.com.cn",
    "+.ccb.com",
};
inline constexpr std::array<const char *, 2> kMoreTimeServers
    = { "+.ntp.tuna.tsinghua.edu.cn", "+.time.asia.apple.com" };
inline constexpr std::array<const char *, 1> kXboxWildcard = { "+.*.*.xboxlive.com" };

// The time servers are listed twice on purpose: the document carries them again after the
// service kinds, and the core ignores the repeats.
inline constexpr std::array<Patterns, 17> kKinds = {
    kLocalNetwork,
    kAppMarket,
    kSystemVendors,
    kGameConsoles,
    kWindowsChecks,
    kAndroidChecks,
    kStunWildcards,
    kTimeWildcards,
    kWindowsCheckWildcards,
    kTimeServers,
    kMusicServices,
    kModuleProxy,
    kVideoCdn,
    kLoginTravelBank,
    kTimeServers,
    kMoreTimeServers,
    kXboxWildcard,
};

inline constexpr std::size_t patternCount()
{
    std::size_t count = 0;
    for (const auto &kind : kKinds) {
        count += kind.size();
    }
    return count;
}
static_assert(patternCount() == 108, "the fake-ip filter carries 108 patterns");
} // namespace fakeip
} // namespace coredefaults
