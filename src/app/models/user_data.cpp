/*
 * Reads the signed-in account from JSON and supplies the 64-bit and raw-value readers that the
 * account records share. For each field UserData::fromJson lets pick settle which key to use, then
 * passes that key to the reader for its kind. The accountjson readers go through present, which
 * treats null as absent, and the integer ones then share the range checks in readInt64.
 */
#include "user_data.h"

#include <cmath>
#include <limits>

namespace
{
// The first present (non-null) key wins; `fallback` may be null.
const char *pick(const Json &object, const char *key, const char *fallback)
{
    // Most fields have no second key, so the look-up is skipped.
    if (!fallback) {
        return key;
    }
    const auto it = object.find(key);
    // For name, {"name": null, "nickname": "Al"} selects "nickname". An empty "name" still wins.
    // If neither is usable the fallback key is returned and its reader reports the field as
    // absent.
    return it != object.end() && !it->is_null() ? key : fallback;
}

[[noreturn]] void wrongKind(const char *key, const char *expected, const Json &value)
{
    throw JsonShapeError(std::string("\"") + key + "\": expected " + expected + ", got " + value.type_name());
}

// The returned pointer refers into object and lasts no longer than the value it points to.
const Json *present(const Json &object, const char *key)
{
    if (!object.is_object()) {
        throw JsonShapeError(std::string("expected an object, got ") + object.type_name());
    }
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

std::optional<qint64> readInt64(const Json &object, const char *key, bool strict)
{
    const Json *value = present(object, key);
    if (!value) {
        return std::nullopt;
    }
    // is_number_integer() is also true for unsigned values, so the second test singles out the
    // signed ones, which fit as they are.
    if (value->is_number_integer() && !value->is_number_unsigned()) {
        return value->get<std::int64_t>();
    }
    if (value->is_number_unsigned()) {
        const auto number = value->get<std::uint64_t>();
        // 9223372036854775807 passes; one more would turn negative in the cast and is rejected
        // instead.
        if (number > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) {
            wrongKind(key, "a 64-bit integer", *value);
        }
        return static_cast<qint64>(number);
    }
    if (value->is_number_float()) {
        // The stored JSON type decides, so strict mode refuses a float even when its fraction is
        // zero.
        if (strict) {
            wrongKind(key, "an integer", *value);
        }
        // 443.9 becomes 443 and -1.5 becomes -1. The range test has to come before the cast, which
        // is undefined for values that do not fit.
        const double number = std::trunc(value->get<double>());
        // 2^63 is exactly representable; anything at or beyond it does not fit.
        if (!std::isfinite(number) || number < -9223372036854775808.0 || number >= 9223372036854775808.0) {
            wrongKind(key, "a 64-bit integer", *value);
        }
        return static_cast<qint64>(number);
    }
    // Reached by text, booleans, arrays and objects; wrongKind does not return, so no result is
    // needed here.
    wrongKind(key, "a number", *value);
}
} // namespace

std::optional<qint64> accountjson::optInt64(const Json &object, const char *key)
{
    return readInt64(object, key, false);
}

std::optional<qint64> accountjson::optStrictInt64(const Json &object, const char *key)
{
    return readInt64(object, key, true);
}

std::optional<Json> accountjson::optAny(const Json &object, const char *key)
{
    const Json *value = present(object, key);
    // Copies the value, so the record does not depend on the parsed document.
    return value ? std::optional<Json>(*value) : std::nullopt;
}

UserData UserData::fromJson(const Json &object)
{
    if (!object.is_object()) {
        throw JsonShapeError(std::string("user data: expected an object, got ") + object.type_name());
    }
    UserData user;
#define KELMAR_USER_DATA_READ_StrictInt(member, key) user.member = accountjson::optStrictInt64(object, key);
#define KELMAR_USER_DATA_READ_Text(member, key) user.member = json::optText(object, key);
#define KELMAR_USER_DATA_READ_Any(member, key) user.member = accountjson::optAny(object, key);
// The kind picks the reader, and pick runs first to supply its key.
#define KELMAR_USER_DATA_READ(kind, member, key, fallback)                                                             \
    KELMAR_USER_DATA_READ_##kind(member, pick(object, key, fallback))
    KELMAR_USER_DATA_FIELDS(KELMAR_USER_DATA_READ)
#undef KELMAR_USER_DATA_READ
#undef KELMAR_USER_DATA_READ_StrictInt
#undef KELMAR_USER_DATA_READ_Text
#undef KELMAR_USER_DATA_READ_Any
    return user;
}

Json UserData::toJson() const
{
    Json out = Json::object();
// The fallback key is ignored: a name that was read from "nickname" is written back under "name".
#define KELMAR_USER_DATA_WRITE(kind, member, key, fallback) json::put(out, key, member);
    KELMAR_USER_DATA_FIELDS(KELMAR_USER_DATA_WRITE)
#undef KELMAR_USER_DATA_WRITE
    return out;
}
