#pragma once

#include "json.h"

#include <QString>

#include <optional>

// The latest release as the version endpoint describes it.
struct UpdateVersionModel {
    std::optional<int> id;
    std::optional<QString> appname;
    // Dotted numbers such as "2.2.3".
    std::optional<QString> appversion;
    std::optional<QString> appdownload;
    // Release notes for the update dialog.
    std::optional<QString> appmsg;
    // Download link used when "appdownload" is absent.
    std::optional<QString> appdown;
    // 1: the update is mandatory; any other value: optional.
    std::optional<int> versionupdate;

    // Integers accept any JSON number and drop the fraction; throws JsonShapeError for a
    // value of the wrong kind.
    [[nodiscard]] static UpdateVersionModel fromJson(const Json &object);
    [[nodiscard]] Json toJson() const;

    bool operator==(const UpdateVersionModel &) const = default;
};
