#pragma once

#include "app/models/json.h"

#include <yaml-cpp/yaml.h>

#include <regex>
#include <stdexcept>
#include <string>

// Reads YAML back the way a core would: quoted scalars are text, plain scalars are resolved
// to null, bool, integer or float when they look like one. The YAML 1.1 spellings (yes, on,
// dates, 1:20) resolve too, so that any of them left unquoted shows up as a changed type.
namespace yamltest
{
inline Json resolvePlain(const std::string &text)
{
    static const std::regex nullWords("~|null|Null|NULL|");
    static const std::regex trueWords("y|Y|yes|Yes|YES|true|True|TRUE|on|On|ON");
    static const std::regex falseWords("n|N|no|No|NO|false|False|FALSE|off|Off|OFF");
    static const std::regex decimal("[-+]?[0-9][0-9_]*");
    static const std::regex based("0x[0-9a-fA-F_]+|0o[0-7_]+|0b[01_]+");
    static const std::regex floating("[-+]?(\\.[0-9]+|[0-9][0-9_]*(\\.[0-9_]*)?)([eE][-+]?[0-9]+)?");
    static const std::regex special("[-+]?\\.(inf|Inf|INF)|\\.(nan|NaN|NAN)");
    static const std::regex dateOrSexagesimal(
        "[0-9]{4}-[0-9]{1,2}-[0-9]{1,2}.*|[-+]?[0-9][0-9_]*(:[0-5]?[0-9])+(\\.[0-9_]*)?");

    if (std::regex_match(text, nullWords)) {
        return nullptr;
    }
    if (std::regex_match(text, trueWords)) {
        return true;
    }
    if (std::regex_match(text, falseWords)) {
        return false;
    }
    if (std::regex_match(text, decimal)) {
        std::string digits;
        for (char c : text) {
            if (c != '_') {
                digits.push_back(c);
            }
        }
        if (digits.front() == '-') {
            return std::stoll(digits);
        }
        return std::stoull(digits.front() == '+' ? digits.substr(1) : digits);
    }
    if (std::regex_match(text, based) || std::regex_match(text, special) || std::regex_match(text, dateOrSexagesimal)) {
        return Json { { "!non-text", text } };
    }
    if (std::regex_match(text, floating)) {
        return std::stod(text);
    }
    return text;
}

inline Json toJson(const YAML::Node &node)
{
    switch (node.Type()) {
    case YAML::NodeType::Map: {
        Json map = Json::object();
        for (const auto &entry : node) {
            map[entry.first.as<std::string>()] = toJson(entry.second);
        }
        return map;
    }
    case YAML::NodeType::Sequence: {
        Json list = Json::array();
        for (const auto &item : node) {
            list.push_back(toJson(item));
        }
        return list;
    }
    case YAML::NodeType::Scalar:
        return node.Tag() == "!" ? Json(node.Scalar()) : resolvePlain(node.Scalar());
    case YAML::NodeType::Null:
        return nullptr;
    case YAML::NodeType::Undefined:
        break;
    }
    throw std::runtime_error("undefined YAML node");
}
} // namespace yamltest
