#pragma once

#include "json.h"
#include "user_data.h"

#include <QString>

#include <optional>

// The link fields of the login reply, in JSON order: (member, JSON key). Each is read from
// "data" first and from the top level second.
#define KELMAR_LOGIN_LINK_FIELDS(X)                                                                                    \
    X(tutorial, "tutorial")                                                                                            \
    X(swoftdownload, "swoftdownload")                                                                                  \
    X(affurl, "affurl")                                                                                                \
    X(userLoginUrl, "user_login_url")                                                                                  \
    X(userBuy, "user_buy")                                                                                             \
    X(userTicket, "user_ticket")                                                                                       \
    X(clashConfig, "clash_config")                                                                                     \
    X(subUrl, "subUrl")                                                                                                \
    X(subUrl2, "subUrl2")

// The signed-in account, built from the whole login reply (envelope included). Servers put
// the token and the account in different places, so each field has its list of places.
struct LoginModel {
    // "token", else "access_token", else "data" → "access_token".
    std::optional<QString> token;
    // "data" → "user", else "user", else "data" itself. Written back as "data".
    std::optional<UserData> data;
#define KELMAR_LOGIN_LINK_MEMBER(member, key) std::optional<QString> member;
    KELMAR_LOGIN_LINK_FIELDS(KELMAR_LOGIN_LINK_MEMBER)
#undef KELMAR_LOGIN_LINK_MEMBER

    // Throws JsonShapeError for a reply that is not an object or holds a value of the wrong kind.
    [[nodiscard]] static LoginModel fromJson(const Json &object);
    [[nodiscard]] Json toJson() const;

    bool operator==(const LoginModel &) const = default;
};
