#include "login_model.h"

LoginModel LoginModel::fromJson(const Json &object)
{
    LoginModel model;
    model.token = json::optText(object, "token");
    if (const auto data = json::optObject(object, "data")) {
        model.data = *data;
    }
    return model;
}

Json LoginModel::toJson() const
{
    Json out = Json::object();
    if (token) {
        out["token"] = json::str(*token);
    }
    out["data"] = data;
    return out;
}
