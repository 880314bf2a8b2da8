/*
 * Converts the plan record to and from JSON through its field table, borrowing the 64-bit and
 * raw-value readers of the account data.
 */
#include "user_model.h"

UserModel UserModel::fromJson(const Json &object)
{
    if (!object.is_object()) {
        throw JsonShapeError(std::string("user info: expected an object, got ") + object.type_name());
    }
    UserModel user;
// The lenient reader: 443.0 gives 443 here, while UserData rejects it.
#define KELMAR_USER_MODEL_READ_Int(member, key) user.member = accountjson::optInt64(object, key);
#define KELMAR_USER_MODEL_READ_Text(member, key) user.member = json::optText(object, key);
#define KELMAR_USER_MODEL_READ_Any(member, key) user.member = accountjson::optAny(object, key);
// There is no fallback key in this table, so the listed key is read directly.
#define KELMAR_USER_MODEL_READ(kind, member, key) KELMAR_USER_MODEL_READ_##kind(member, key)
    KELMAR_USER_MODEL_FIELDS(KELMAR_USER_MODEL_READ)
#undef KELMAR_USER_MODEL_READ
#undef KELMAR_USER_MODEL_READ_Int
#undef KELMAR_USER_MODEL_READ_Text
#undef KELMAR_USER_MODEL_READ_Any
    return user;
}

Json UserModel::toJson() const
{
    Json out = Json::object();
// One writer serves all three kinds.
#define KELMAR_USER_MODEL_WRITE(kind, member, key) json::put(out, key, member);
    KELMAR_USER_MODEL_FIELDS(KELMAR_USER_MODEL_WRITE)
#undef KELMAR_USER_MODEL_WRITE
    return out;
}
