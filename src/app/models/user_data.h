#pragma once

#include "json.h"

#include <QString>

#include <optional>

// Readers shared by the account records. Traffic counters are byte counts that outgrow 32
// bits, so the account records keep their integers in 64 bits.
namespace accountjson
{
// Any JSON number, truncated towards zero.
[[nodiscard]] std::optional<qint64> optInt64(const Json &object, const char *key);
// Only integral JSON numbers: 443.0 is rejected.
[[nodiscard]] std::optional<qint64> optStrictInt64(const Json &object, const char *key);
// Any JSON value, stored unchanged; null counts as absent.
[[nodiscard]] std::optional<Json> optAny(const Json &object, const char *key);
} // namespace accountjson

// The account fields as the login reply carries them: (kind, member, JSON key, fallback key).
// Integer fields here are strict: 443.0 is a format error, not 443.
#define KELMAR_USER_DATA_FIELDS(X)                                                                                     \
    X(StrictInt, id, "id", nullptr)                                                                                    \
    X(Text, email, "email", "account")                                                                                 \
    X(Text, name, "name", "nickname")                                                                                  \
    X(Text, avatar, "avatar", nullptr)                                                                                 \
    X(Text, createdAt, "created_at", "expired_at")                                                                     \
    X(Text, updatedAt, "updated_at", nullptr)                                                                          \
    X(Text, nickname, "nickname", nullptr)                                                                             \
    X(Text, account, "account", nullptr)                                                                               \
    X(StrictInt, port, "port", nullptr)                                                                                \
    X(Text, passwd, "passwd", nullptr)                                                                                 \
    X(Text, uuid, "uuid", nullptr)                                                                                     \
    X(StrictInt, transferEnable, "transfer_enable", nullptr)                                                           \
    X(Text, unusedTraffic, "unusedTraffic", nullptr)                                                                   \
    X(StrictInt, u, "u", nullptr)                                                                                      \
    X(StrictInt, d, "d", nullptr)                                                                                      \
    X(StrictInt, t, "t", nullptr)                                                                                      \
    X(StrictInt, enable, "enable", nullptr)                                                                            \
    X(StrictInt, speedLimit, "speed_limit", nullptr)                                                                   \
    X(StrictInt, credit, "credit", nullptr)                                                                            \
    X(Text, expiredAt, "expired_at", nullptr)                                                                          \
    X(Any, banTime, "ban_time", nullptr)                                                                               \
    X(Text, level, "level", nullptr)                                                                                   \
    X(Any, group, "group", nullptr)                                                                                    \
    X(StrictInt, lastLogin, "last_login", nullptr)                                                                     \
    X(Any, resetTime, "reset_time", nullptr)                                                                           \
    X(StrictInt, inviteNum, "invite_num", nullptr)                                                                     \
    X(Any, userGroupId, "user_group_id", nullptr)                                                                      \
    X(StrictInt, status, "status", nullptr)                                                                            \
    X(Text, code, "code", nullptr)

// The signed-in account inside the login record.
struct UserData {
#define KELMAR_USER_DATA_MEMBER_StrictInt(member) std::optional<qint64> member;
#define KELMAR_USER_DATA_MEMBER_Text(member) std::optional<QString> member;
#define KELMAR_USER_DATA_MEMBER_Any(member) std::optional<Json> member;
#define KELMAR_USER_DATA_MEMBER(kind, member, key, fallback) KELMAR_USER_DATA_MEMBER_##kind(member)
    KELMAR_USER_DATA_FIELDS(KELMAR_USER_DATA_MEMBER)
#undef KELMAR_USER_DATA_MEMBER
#undef KELMAR_USER_DATA_MEMBER_StrictInt
#undef KELMAR_USER_DATA_MEMBER_Text
#undef KELMAR_USER_DATA_MEMBER_Any

    // Throws JsonShapeError for a value of the wrong kind or an integer with a fraction.
    [[nodiscard]] static UserData fromJson(const Json &object);
    [[nodiscard]] Json toJson() const;

    bool operator==(const UserData &) const = default;
};
