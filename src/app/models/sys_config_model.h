/*
 * Defines the configuration record around one table of text fields, which is expanded here for the
 * members and in the two conversions for reading and writing. The integer tag lies outside the
 * table, so it has its own line in each of those places. Comparison covers both groups.
 */
#pragma once

#include "json.h"

#include <QString>

#include <optional>

// The service's links, in JSON order; every field is text except "tag".
#define KELMAR_SYS_CONFIG_TEXT_FIELDS(X)                                                                               \
    X(appName, "app_name")                                                                                             \
    X(appUrl, "app_url")                                                                                               \
    X(affurl, "affurl")                                                                                                \
    X(userLoginUrl, "user_login_url")                                                                                  \
    X(userLoginUrlKe, "user_login_url_ke")                                                                             \
    X(userBuy, "user_buy")                                                                                             \
    X(userTicket, "user_ticket")                                                                                       \
    X(userReg, "user_reg")                                                                                             \
    X(userReset, "user_reset")                                                                                         \
    X(userTutorial, "user_tutorial")                                                                                   \
    X(userRofile, "user_rofile")                                                                                       \
    X(userDownload, "user_download")

// The service's links and settings from the system-configuration endpoint.
struct SysConfigModel {
// The key is ignored here; X(appUrl, "app_url") yields std::optional<QString> appUrl;.
#define KELMAR_SYS_CONFIG_MEMBER(member, key) std::optional<QString> member;
    // A new text field needs just a row in the table. A field of another type follows the pattern
    // of tag: a member, a read and a write.
    KELMAR_SYS_CONFIG_TEXT_FIELDS(KELMAR_SYS_CONFIG_MEMBER)
#undef KELMAR_SYS_CONFIG_MEMBER
    // Any JSON number; the fraction is dropped.
    std::optional<int> tag;

    // Throws JsonShapeError for a value of the wrong kind.
    [[nodiscard]] static SysConfigModel fromJson(const Json &object);
    // Absent fields are left out, so an empty record gives {}.
    [[nodiscard]] Json toJson() const;

    // A field that is absent differs from one that is present but empty.
    bool operator==(const SysConfigModel &) const = default;
};
