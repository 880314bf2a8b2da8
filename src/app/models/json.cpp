/*
 * Turns text into JSON trees and back, and carries single values between those trees and Qt types.
 * Text comes in through parse, which bounds the nesting and translates the library's exceptions,
 * and goes out through dump. The typed readers build on one lookup that treats an absent key and a
 * null alike, then test the kind before converting, so a mismatch surfaces as JsonShapeError. The
 * functions keep no state between calls.
 */
#include "json.h"

#include <QStringEncoder>

#include <cmath>
#include <limits>

namespace
{
// Reports the kind of the value, not its content. It never returns, which is why optInt can end
// with a call to it.
[[noreturn]] void wrongKind(const char *key, const char *expected, const Json &value)
{
    throw JsonShapeError(std::string("\"") + key + "\": expected " + expected + ", got " + value.type_name());
}

// The pointer leads into `object`, so it is usable only while that value lives unchanged.
const Json *present(const Json &object, const char *key)
{
    // Looking up a key in an array or a text finds nothing and raises no error. Without this test
    // a record of the wrong kind would pass for one whose fields are all absent.
    if (!object.is_object()) {
        throw JsonShapeError(std::string("expected an object, got ") + object.type_name());
    }
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return nullptr;
    }
    return &*it;
}
} // namespace

// Indent -1 puts everything on one line, and `false` leaves non-ASCII characters unescaped. By
// default the library throws on invalid UTF-8; `replace` writes the replacement character instead.
QString json::dump(const Json &value) { return qstr(value.dump(-1, ' ', false, Json::error_handler_t::replace)); }

Json json::parse(const QByteArray &bytes)
{
    // The parser itself keeps its own stack on the heap; it is the value it builds that must
    // stay shallow. Stopping at the first level too deep also spares building the rest.
    const Json::parser_callback_t limit = [](int depth, Json::parse_event_t event, Json &) {
        // The outermost container starts at depth 0, so with a limit of 64 the containers at
        // depths 0 to 63 pass and the 65th level throws.
        if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start)
            && depth >= kMaxDepth) {
            throw JsonDepthError("JSON 嵌套超过 " + std::to_string(kMaxDepth) + " 层");
        }
        // True keeps the value; false would drop it from the result without an error.
        return true;
    };
    // JsonDepthError does not derive from the library's exception class, so it passes this handler
    // unchanged and callers can still tell it apart.
    try {
        return Json::parse(bytes.constData(), bytes.constData() + bytes.size(), limit);
    } catch (const Json::exception &error) {
        throw JsonShapeError(error.what());
    }
}

Json json::parse(const QString &text) { return parse(text.toUtf8()); }

std::optional<QString> json::optText(const Json &object, const char *key)
{
    const Json *value = present(object, key);
    if (!value) {
        return std::nullopt;
    }
    if (!value->is_string()) {
        wrongKind(key, "text", *value);
    }
    return qstr(value->get<std::string>());
}

std::optional<int> json::optInt(const Json &object, const char *key)
{
    const Json *value = present(object, key);
    if (!value) {
        return std::nullopt;
    }
    if (value->is_number_integer()) {
        const auto number = value->get<std::int64_t>();
        if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max()) {
            wrongKind(key, "a 32-bit integer", *value);
        }
        return static_cast<int>(number);
    }
    if (value->is_number_unsigned()) {
        const auto number = value->get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
            wrongKind(key, "a 32-bit integer", *value);
        }
        return static_cast<int>(number);
    }
    if (value->is_number_float()) {
        // Truncating before the range test lets 2147483647.9 through as 2147483647. The test must
        // precede the cast, because converting a NaN or an out-of-range double to int is undefined
        // behaviour.
        const double number = std::trunc(value->get<double>());
        if (!std::isfinite(number) || number < std::numeric_limits<int>::min()
            || number > std::numeric_limits<int>::max()) {
            wrongKind(key, "a 32-bit integer", *value);
        }
        return static_cast<int>(number);
    }
    wrongKind(key, "a number", *value);
}

std::optional<int> json::optStrictInt(const Json &object, const char *key)
{
    const Json *value = present(object, key);
    // The stored kind decides, not the value: the parser keeps 1e3 as floating point, so it is
    // refused although it is whole. Absent, null and other kinds are left to optInt.
    if (value && value->is_number_float()) {
        wrongKind(key, "an integer", *value);
    }
    return optInt(object, key);
}

std::optional<bool> json::optBool(const Json &object, const char *key)
{
    const Json *value = present(object, key);
    if (!value) {
        return std::nullopt;
    }
    if (!value->is_boolean()) {
        wrongKind(key, "a bool", *value);
    }
    return value->get<bool>();
}

std::optional<Json> json::optObject(const Json &object, const char *key)
{
    const Json *value = present(object, key);
    if (!value) {
        return std::nullopt;
    }
    if (!value->is_object()) {
        wrongKind(key, "an object", *value);
    }
    // This copies the whole subtree, so the result outlives `object` and changes to it do not
    // reach the source.
    return *value;
}

std::optional<QStringList> json::optTextList(const Json &object, const char *key)
{
    const Json *value = present(object, key);
    if (!value) {
        return std::nullopt;
    }
    if (!value->is_array()) {
        wrongKind(key, "a list", *value);
    }
    QStringList list;
    for (const auto &item : *value) {
        // A null item is refused like any other non-text item, although a null in place of the
        // list counts as absent. An empty array gives an empty list, not nullopt.
        if (!item.is_string()) {
            wrongKind(key, "a list of text", *value);
        }
        list.append(qstr(item.get<std::string>()));
    }
    return list;
}

// The clock reading is written as the value carries it, without conversion, so the caller passes a
// time that is already local.
QString json::isoLocal(const QDateTime &time) { return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")); }

std::optional<QDateTime> json::optDateTime(const Json &object, const char *key)
{
    const auto text = optText(object, key);
    if (!text) {
        return std::nullopt;
    }
    // Text without a zone is read as local time, which matches what isoLocal writes.
    QDateTime time = QDateTime::fromString(*text, Qt::ISODateWithMs);
    if (!time.isValid()) {
        wrongKind(key, "an ISO-8601 date-time", object.at(key));
    }
    return time;
}

std::string json::str(const QString &text)
{
    std::string out;
    const qsizetype length = text.size();
    const ushort *units = text.utf16();
    out.resize(static_cast<std::size_t>(length));
    for (qsizetype i = 0; i < length; ++i) {
        // For "ab中" the loop copies two bytes and stops at i = 2; the encoder adds three, and the
        // final resize trims the reserved space to five. Everything before i is ASCII, so the
        // split cannot cut a surrogate pair.
        if (units[i] >= 0x80) {
            // Names are often Chinese: encode the rest in one pass, three bytes per unit at most.
            QStringEncoder encoder(QStringEncoder::Utf8);
            out.resize(static_cast<std::size_t>(i + encoder.requiredSpace(length - i)));
            // The data pointer is taken after the resize, which may have moved the buffer.
            char *end = encoder.appendToBuffer(out.data() + i, QStringView(text).mid(i));
            out.resize(static_cast<std::size_t>(end - out.data()));
            return out;
        }
        out[static_cast<std::size_t>(i)] = static_cast<char>(units[i]);
    }
    return out;
}

Json json::textList(const QStringList &list)
{
    // Starting from an explicit array makes an empty list come out as [] and not as null.
    Json array = Json::array();
    array.get_ref<Json::array_t &>().reserve(static_cast<std::size_t>(list.size()));
    for (const auto &item : list) {
        array.push_back(str(item));
    }
    return array;
}

// A plain function is preferred over the template in the header for the same argument type, so
// text goes through str. The two overloads below work the same way for lists and times.
void json::put(Json &out, const char *key, const std::optional<QString> &value)
{
    if (value) {
        out[key] = str(*value);
    }
}

void json::put(Json &out, const char *key, const std::optional<QStringList> &value)
{
    if (value) {
        out[key] = textList(*value);
    }
}

void json::put(Json &out, const char *key, const std::optional<QDateTime> &value)
{
    if (value) {
        out[key] = str(isoLocal(*value));
    }
}
