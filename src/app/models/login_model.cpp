/*
 * Builds the account record from a login reply whose values may sit in several places, and writes
 * it back in one fixed layout. Reading collects a pointer for each possible place, takes the first
 * that is present and only then converts it; null counts as absent. Writing does not restore the
 * original reply: an "access_token" comes back as "token", and links found inside "data" move to
 * the top level.
 */
#include "login_model.h"

namespace
{
// The non-null value at `key` inside the object "data", when "data" is an object.
const Json *inData(const Json &reply, const char *key)
{
    const auto data = reply.find("data");
    // A "data" of another kind counts as lacking the key, so the search goes on to the next place
    // instead of failing.
    if (data == reply.end() || !data->is_object()) {
        return nullptr;
    }
    const auto it = data->find(key);
    return it != data->end() && !it->is_null() ? &*it : nullptr;
}

const Json *atTop(const Json &reply, const char *key)
{
    const auto it = reply.find(key);
    return it != reply.end() && !it->is_null() ? &*it : nullptr;
}

std::optional<QString> text(const Json *value, const char *key)
{
    if (!value) {
        return std::nullopt;
    }
    if (!value->is_string()) {
        throw JsonShapeError(std::string("\"") + key + "\": expected text, got " + value->type_name());
    }
    return json::qstr(value->get<std::string>());
}

// The first of the candidates that is present.
const Json *first(std::initializer_list<const Json *> candidates)
{
    for (const Json *candidate : candidates) {
        if (candidate) {
            return candidate;
        }
    }
    return nullptr;
}
} // namespace

LoginModel LoginModel::fromJson(const Json &object)
{
    if (!object.is_object()) {
        throw JsonShapeError(std::string("login reply: expected an object, got ") + object.type_name());
    }
    LoginModel model;
    // The first value present decides, even if unusable: a numeric "token" throws although
    // "access_token" may hold text. Errors name "token" whichever place supplied the value.
    model.token = text(
        first({ atTop(object, "token"), atTop(object, "access_token"), inData(object, "access_token") }), "token");
    // "data" itself must come last, since it may be only the wrapper around "user".
    if (const Json *user = first({ inData(object, "user"), atTop(object, "user"), atTop(object, "data") })) {
        model.data = UserData::fromJson(*user);
    }
#define KELMAR_LOGIN_LINK_READ(member, key)                                                                            \
    model.member = text(first({ inData(object, key), atTop(object, key) }), key);
    // A row added to the list in the header yields the member, this read and the write in toJson
    // together.
    KELMAR_LOGIN_LINK_FIELDS(KELMAR_LOGIN_LINK_READ)
#undef KELMAR_LOGIN_LINK_READ
    return model;
}

Json LoginModel::toJson() const
{
    // An explicit object makes a record with nothing set come out as {} and not as null.
    Json out = Json::object();
    if (token) {
        out["token"] = json::str(*token);
    }
    if (data) {
        out["data"] = data->toJson();
    }
#define KELMAR_LOGIN_LINK_WRITE(member, key)                                                                           \
    if (member)                                                                                                        \
        out[key] = json::str(*member);
    KELMAR_LOGIN_LINK_FIELDS(KELMAR_LOGIN_LINK_WRITE)
#undef KELMAR_LOGIN_LINK_WRITE
    return out;
}
