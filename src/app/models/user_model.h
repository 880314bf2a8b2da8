/*
 * Defines the plan record from a table that gives each field a kind, a member and a JSON key. The
 * table is expanded here into members and in the conversions into reads and writes. Many keys also
 * occur in UserData, but the two tables are separate and do not agree on all kinds, so a change in
 * one does not carry over to the other.
 */
#pragma once

#include "user_data.h"

#include <QString>

#include <optional>

// The plan fields of the user-info reply: (kind, member, JSON key). Integers accept any JSON
// number and drop the fraction; "Any" values are kept as delivered.
#define KELMAR_USER_MODEL_FIELDS(X)                                                                                    \
    X(Int, id, "id")                                                                                                   \
    X(Text, nickname, "nickname")                                                                                      \
    X(Text, account, "account")                                                                                        \
    X(Int, port, "port")                                                                                               \
    X(Text, passwd, "passwd")                                                                                          \
    X(Text, uuid, "uuid")                                                                                              \
    X(Any, transferEnable, "transfer_enable")                                                                          \
    X(Text, unusedTraffic, "unusedTraffic")                                                                            \
    X(Any, u, "u")                                                                                                     \
    X(Any, d, "d")                                                                                                     \
    X(Int, t, "t")                                                                                                     \
    X(Int, enable, "enable")                                                                                           \
    X(Int, speedLimit, "speed_limit")                                                                                  \
    X(Int, credit, "credit")                                                                                           \
    X(Text, expiredAt, "expired_at")                                                                                   \
    X(Any, banTime, "ban_time")                                                                                        \
    X(Text, level, "level")                                                                                            \
    X(Any, group, "group")                                                                                             \
    X(Int, lastLogin, "last_login")                                                                                    \
    X(Any, resetTime, "reset_time")                                                                                    \
    X(Int, inviteNum, "invite_num")                                                                                    \
    X(Any, userGroupId, "user_group_id")                                                                               \
    X(Int, status, "status")                                                                                           \
    X(Text, code, "code")

// The user's plan: traffic allowance and use, expiry date, account state.
struct UserModel {
// 64 bits wide, so 5000000000 is held exactly where a 32-bit int would overflow.
#define KELMAR_USER_MODEL_MEMBER_Int(member) std::optional<qint64> member;
#define KELMAR_USER_MODEL_MEMBER_Text(member) std::optional<QString> member;
// Keeps number, text, array or object as it came. "transfer_enable" is such a field: a text value
// is accepted here, while UserData throws for it. Code that uses these members has to check the
// JSON type before converting.
#define KELMAR_USER_MODEL_MEMBER_Any(member) std::optional<Json> member;
// Pastes the kind onto the helper's name, so X(Any, group, "group") ends as std::optional<Json>
// group;. A kind without a helper here and a reader in fromJson does not compile.
#define KELMAR_USER_MODEL_MEMBER(kind, member, key) KELMAR_USER_MODEL_MEMBER_##kind(member)
    // Adding a row to the table is enough to declare, read, write and compare a new field of an
    // existing kind.
    KELMAR_USER_MODEL_FIELDS(KELMAR_USER_MODEL_MEMBER)
#undef KELMAR_USER_MODEL_MEMBER
#undef KELMAR_USER_MODEL_MEMBER_Int
#undef KELMAR_USER_MODEL_MEMBER_Text
#undef KELMAR_USER_MODEL_MEMBER_Any

    // Throws JsonShapeError for a value of the wrong kind.
    [[nodiscard]] static UserModel fromJson(const Json &object);
    // Uses the keys and the order of the table. Integers that lost a fraction on reading are
    // written without it, so 10.5 comes back as 10.
    [[nodiscard]] Json toJson() const;

    // Raw values are compared as JSON, where the number 1 equals 1.0 but not the text "1". An
    // absent field equals only another absent one.
    bool operator==(const UserModel &) const = default;
};
