/*
 * Carries requests to the core and its replies between typed values and JSON. An action is written
 * under its method's wire name; a reply goes through fromJson, which looks that name up again, and
 * its data is then read as a bool, as text or as an error. Both directions share one name table,
 * built from the same macro list as the enumeration.
 */
#include "action.h"

#include <array>

namespace
{
// Position equals enumerator value because both come from one list: message is 0, initClash is 1.
constexpr std::array kMethodNames {
#define KELMAR_ACTION_NAME(name) std::string_view(#name),
    KELMAR_ACTION_METHODS(KELMAR_ACTION_NAME)
#undef KELMAR_ACTION_NAME
};

// A text id loses its JSON quotes; another kind keeps its JSON form, so the number 7 becomes the
// text "7".
QString idText(const Json &id) { return id.is_string() ? json::qstr(id.get<std::string>()) : json::dump(id); }
} // namespace

QString actionMethodName(ActionMethod method)
{
    // The index is not checked, so method must be a declared enumerator.
    const auto name = kMethodNames[static_cast<std::size_t>(method)];
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

QString actionMethodText(ActionMethod method) { return QStringLiteral("ActionMethod.") + actionMethodName(method); }

std::optional<ActionMethod> actionMethodFromName(std::string_view name)
{
    for (std::size_t i = 0; i < kMethodNames.size(); ++i) {
        if (kMethodNames[i] == name) {
            return static_cast<ActionMethod>(i);
        }
    }
    return std::nullopt;
}

Json Action::toJson() const
{
    Json object = Json::object();
    object["method"] = json::str(actionMethodName(method));
    if (data) {
        object["data"] = json::str(*data);
    }
    object["id"] = json::str(id);
    return object;
}

QString Action::toJsonText() const { return json::dump(toJson()); }

std::optional<ActionResult> ActionResult::fromJson(const Json &value)
{
    if (!value.is_object()) {
        return std::nullopt;
    }
    const auto method = value.find("method");
    if (method == value.end() || !method->is_string()) {
        return std::nullopt;
    }
    // get_ref borrows the string without copying and throws for other kinds, hence the is_string
    // test above.
    const auto known = actionMethodFromName(method->get_ref<const std::string &>());
    if (!known) {
        return std::nullopt;
    }
    ActionResult result;
    result.method = *known;
    // A null "data" counts as absent, so toJson writes both cases back as null.
    if (const auto data = value.find("data"); data != value.end() && !data->is_null()) {
        result.data = *data;
    }
    if (const auto id = value.find("id"); id != value.end() && !id->is_null()) {
        result.id = idText(*id);
    }
    return result;
}

ActionResult ActionResult::error(ActionMethod method, const QString &error, const QString &id)
{
    Json data = Json::object();
    data["success"] = false;
    data["error"] = json::str(error);
    return ActionResult { method, std::move(data), id };
}

Json ActionResult::toJson() const
{
    Json object = Json::object();
    object["method"] = json::str(actionMethodName(method));
    // Unlike in Action::toJson, the key stays when there is no data.
    object["data"] = data ? *data : Json();
    object["id"] = json::str(id);
    return object;
}

QString ActionResult::toString() const
{
    const QString dataText = data ? json::dump(*data) : QStringLiteral("null");
    return QStringLiteral("方法=%1, 数据=%2, ID=%3").arg(actionMethodName(method), dataText, id);
}

bool ActionResult::dataAsBool() const
{
    if (!data) {
        return false;
    }
    if (data->is_boolean()) {
        return data->get<bool>();
    }
    if (data->is_string()) {
        const QString text = json::qstr(data->get<std::string>());
        // "TRUE" and "1" read as true; "yes" and "" read as false.
        return text.toLower() == QStringLiteral("true") || text == QStringLiteral("1");
    }
    if (data->is_number_integer()) {
        return data->get<long long>() != 0;
    }
    if (data->is_number()) {
        return data->get<double>() != 0.0;
    }
    // Objects and arrays end up here, even empty ones.
    return true;
}

bool ActionResult::isError() const
{
    // The size test keeps a reply with further keys from passing as an error; a missing "success"
    // counts as true.
    return data && data->is_object() && data->size() == 2 && data->value("success", Json(true)) == Json(false)
        && data->contains("error");
}

QString ActionResult::dataAsText() const
{
    if (!data) {
        return {};
    }
    if (data->is_string()) {
        return json::qstr(data->get<std::string>());
    }
    return json::dump(*data);
}
