#pragma once

#include "json.h"

#include <QString>

#include <optional>

// The signed-in account as the login reply describes it.
struct LoginModel {
    std::optional<QString> token;
    // The rest of the login reply, kept as delivered until the account records read it.
    Json data = Json::object();

    [[nodiscard]] static LoginModel fromJson(const Json &object);
    [[nodiscard]] Json toJson() const;
};
