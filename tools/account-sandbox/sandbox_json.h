#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

using Json = nlohmann::ordered_json;

namespace sandboxjson
{
inline std::string str(const QString &text) { return text.toStdString(); }

inline QString qstr(const std::string &text) { return QString::fromStdString(text); }

inline QByteArray bytes(const Json &value) { return QByteArray::fromStdString(value.dump()); }

// Nothing for text that is not JSON.
inline std::optional<Json> parse(const QByteArray &body)
{
    try {
        return Json::parse(body.constData(), body.constData() + body.size());
    } catch (const Json::exception &) {
        return std::nullopt;
    }
}

// The text at `key` of an object, or nothing.
inline std::optional<QString> text(const Json &object, const char *key)
{
    if (!object.is_object()) {
        return std::nullopt;
    }
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) {
        return std::nullopt;
    }
    return qstr(it->get<std::string>());
}

// {"ret": 1, "msg": msg, "data": data}
inline Json success(Json data, const QString &msg = QStringLiteral("成功"))
{
    return Json { { "ret", 1 }, { "msg", str(msg) }, { "data", std::move(data) } };
}

// {"ret": 0, "msg": msg}
inline Json failure(const QString &msg) { return Json { { "ret", 0 }, { "msg", str(msg) } }; }
} // namespace sandboxjson
