/*
 * Converts release information to and from JSON field by field, with no shared table, so a new
 * field must be added to both functions.
 */
#include "update_version_model.h"

UpdateVersionModel UpdateVersionModel::fromJson(const Json &object)
{
    // Checked first so the error names the version record as the culprit.
    if (!object.is_object()) {
        throw JsonShapeError(std::string("version: expected an object, got ") + object.type_name());
    }
    UpdateVersionModel model;
    model.id = json::optInt(object, "id");
    model.appname = json::optText(object, "appname");
    model.appversion = json::optText(object, "appversion");
    // Both links are read independently; choosing between them is left to the user of the record.
    model.appdownload = json::optText(object, "appdownload");
    model.appmsg = json::optText(object, "appmsg");
    model.appdown = json::optText(object, "appdown");
    model.versionupdate = json::optInt(object, "versionupdate");
    return model;
}

Json UpdateVersionModel::toJson() const
{
    Json out = Json::object();
    // Same keys and same order as in fromJson.
    json::put(out, "id", id);
    json::put(out, "appname", appname);
    json::put(out, "appversion", appversion);
    json::put(out, "appdownload", appdownload);
    json::put(out, "appmsg", appmsg);
    json::put(out, "appdown", appdown);
    json::put(out, "versionupdate", versionupdate);
    return out;
}
