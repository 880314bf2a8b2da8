#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>

// Every document we write or send keeps its key order, so the whole program uses the
// ordered flavour of nlohmann::json.
using Json = nlohmann::ordered_json;

// A JSON value of the wrong kind for the record being read.
class JsonShapeError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A document nested deeper than json::kMaxDepth: refused like any other malformed text.
class JsonDepthError : public JsonShapeError
{
public:
    using JsonShapeError::JsonShapeError;
};

namespace json
{
// How deep outside input may nest. Replies, node lists, core messages and files on disk are
// untrusted, and dumping, copying or comparing a value recurses once per level: a bound at
// parse time keeps every later walk of a parsed value off the end of the stack.
inline constexpr int kMaxDepth = 64;

// UTF-8, written straight into the string (no intermediate byte array).
[[nodiscard]] std::string str(const QString &text);
[[nodiscard]] inline QString qstr(const std::string &text) { return QString::fromStdString(text); }
[[nodiscard]] QString dump(const Json &value);
// Throws JsonShapeError (never nlohmann's own exceptions) for text that is not JSON, and
// JsonDepthError for JSON nested deeper than kMaxDepth.
[[nodiscard]] Json parse(const QString &text);
[[nodiscard]] Json parse(const QByteArray &bytes);

// Readers for optional fields: absent or null gives nullopt, the wrong kind throws JsonShapeError.
[[nodiscard]] std::optional<QString> optText(const Json &object, const char *key);
// Any JSON number, truncated towards zero.
[[nodiscard]] std::optional<int> optInt(const Json &object, const char *key);
// Only integral JSON numbers: 443.0 is rejected.
[[nodiscard]] std::optional<int> optStrictInt(const Json &object, const char *key);
[[nodiscard]] std::optional<bool> optBool(const Json &object, const char *key);
[[nodiscard]] std::optional<Json> optObject(const Json &object, const char *key);
[[nodiscard]] std::optional<QStringList> optTextList(const Json &object, const char *key);

// Local date-time as ISO-8601 with milliseconds and no zone: 2025-03-05T10:20:30.123.
[[nodiscard]] QString isoLocal(const QDateTime &time);
[[nodiscard]] std::optional<QDateTime> optDateTime(const Json &object, const char *key);

[[nodiscard]] Json textList(const QStringList &list);

// Writers for optional fields: an absent value writes no key.
template <typename T> void put(Json &out, const char *key, const std::optional<T> &value)
{
    if (value) {
        out[key] = *value;
    }
}
void put(Json &out, const char *key, const std::optional<QString> &value);
void put(Json &out, const char *key, const std::optional<QStringList> &value);
void put(Json &out, const char *key, const std::optional<QDateTime> &value);
} // namespace json
