/*
 * Turns one loosely typed connection object from the core into the texts, colour and rows of a
 * card. The helpers at the top absorb missing keys and mixed types, the connection_text functions
 * build readable values on them, and ConnectionCard::from() puts the card together. Nothing is
 * kept between calls except constants built on first use, so equal input gives an equal card as
 * long as the language and time zone stay the same.
 */
#include "connection_card.h"

#include <QRegularExpression>

#include <QCoreApplication>
#include <cmath>

namespace
{
// Returns a shared null value when the key is missing or the parent is no object, so lookups can
// be nested without checks in between. The result is a reference into the object, so do not pass a
// temporary and keep the result.
const Json &field(const Json &object, const char *key)
{
    static const Json missing;
    if (!object.is_object()) {
        return missing;
    }
    const auto it = object.find(key);
    return it == object.end() ? missing : *it;
}

// Tells a key that is present but null from one that is missing, which field() cannot do.
bool has(const Json &object, const char *key) { return object.is_object() && object.contains(key); }

// Text as the core meant it: a string as it is, a number or a flag in its JSON form, nothing as "".
QString text(const Json &value)
{
    if (value.is_null()) {
        return {};
    }
    if (value.is_string()) {
        return QString::fromStdString(value.get<std::string>());
    }
    return QString::fromStdString(value.dump());
}

// A whole number given as a number or as numeric text; 0 otherwise.
qint64 integer(const Json &value)
{
    // is_number_integer() is true for unsigned values too, so the stored kind decides which type
    // is read.
    if (value.is_number_integer()) {
        return value.is_number_unsigned() ? static_cast<qint64>(value.get<quint64>()) : value.get<qint64>();
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        return std::isfinite(number) ? static_cast<qint64>(number) : 0;
    }
    if (value.is_string()) {
        bool ok = false;
        // Spaces around the digits are accepted, so " 443 " gives 443. The text "12.5" gives 0,
        // while the number 12.5 is cut to 12 above.
        const qint64 parsed = QString::fromStdString(value.get<std::string>()).trimmed().toLongLong(&ok);
        return ok ? parsed : 0;
    }
    return 0;
}
} // namespace

namespace connection_text
{
std::optional<QString> idOf(const Json &connection)
{
    const Json &id = field(connection, "id");
    if (id.is_null()) {
        return std::nullopt;
    }
    return text(id);
}

QString hostOf(const Json &connection)
{
    const Json &metadata = field(connection, "metadata");
    const QString host = text(field(metadata, "host"));
    return host.isEmpty() ? text(field(metadata, "destinationIP")) : host;
}

int port(const Json &value)
{
    const qint64 number = integer(value);
    // The range is checked before narrowing to int: "443" gives 443, while 70000 and -1 give 0.
    return number >= 0 && number <= 65535 ? static_cast<int>(number) : 0;
}

QString bytes(const Json &value)
{
    const qint64 n = integer(value);
    // The unit is chosen before rounding: 1023 is "1023 B", 1536 is "1.5 KB" and 1048575 still
    // counts as KB and reads "1024.0 KB". MB is the largest unit.
    if (n < 1024) {
        return QStringLiteral("%1 B").arg(n);
    }
    if (n < 1048576) {
        return QStringLiteral("%1 KB").arg(static_cast<double>(n) / 1024.0, 0, 'f', 1);
    }
    return QStringLiteral("%1 MB").arg(static_cast<double>(n) / 1048576.0, 0, 'f', 1);
}

std::optional<QDateTime> parseStart(const QString &text)
{
    // Groups 1 to 3 are the date, 4 to 6 the time, 7 the fraction and 8 the zone. A date alone
    // matches, its uncaptured time groups read as 0 and give midnight; a zone is accepted only
    // after a time.
    static const QRegularExpression iso(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d+))?)?\s*(Z|z|[+-]\d{2}(?::?\d{2})?)?)?$)"));
    const QRegularExpressionMatch match = iso.match(text.trimmed());
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const auto number = [&match](int group) { return match.captured(group).toInt(); };
    const QDate date(number(1), number(2), number(3));
    // Fractions beyond milliseconds are cut, not rounded: a start never moves into the next second.
    const int millis = match.captured(7).isEmpty() ? 0 : match.captured(7).left(3).leftJustified(3, u'0').toInt();
    const QTime time(number(4), number(5), number(6), millis);
    // The pattern checks only the number of digits, so month 13 or hour 25 gets this far and is
    // refused here.
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    const QString zone = match.captured(8);
    if (zone.isEmpty()) {
        const QDateTime local(date, time);
        return local.isValid() ? std::optional(local) : std::nullopt;
    }
    int offsetSeconds = 0;
    if (zone.compare(QStringLiteral("Z"), Qt::CaseInsensitive) != 0) {
        // Without the sign and colon, "+08:00" becomes "0800" and gives 28800 seconds, "-0530"
        // gives -19800, and "+08" has no minutes and counts them as 0.
        const QString digits = zone.mid(1).remove(u':');
        const int hours = digits.left(2).toInt();
        const int minutes = digits.size() > 2 ? digits.mid(2, 2).toInt() : 0;
        if (minutes > 59) {
            return std::nullopt;
        }
        offsetSeconds = (hours * 3600 + minutes * 60) * (zone.startsWith(u'-') ? -1 : 1);
    }
    // The offset is what local time is ahead of UTC, so it is subtracted: 10:00 at +08:00 becomes
    // 02:00 UTC.
    return QDateTime(date, time, Qt::UTC).addSecs(-offsetSeconds);
}

QString startTime(const QString &text)
{
    if (text.isEmpty()) {
        return {};
    }
    const std::optional<QDateTime> start = parseStart(text);
    return start ? start->time().toString(QStringLiteral("HH:mm:ss")) : text;
}

// "/usr/bin/curl" gives "curl"; a text without a slash comes back whole.
QString processName(const QString &path) { return path.section(u'/', -1); }

QString typeColor(const QString &type)
{
    const QString kind = type.toLower();
    if (kind == QStringLiteral("http")) {
        return QStringLiteral("#2196F3");
    }
    if (kind == QStringLiteral("https")) {
        return QStringLiteral("#4CAF50");
    }
    if (kind == QStringLiteral("tcp")) {
        return QStringLiteral("#FF9800");
    }
    if (kind == QStringLiteral("udp")) {
        return QStringLiteral("#9C27B0");
    }
    if (kind == QStringLiteral("socks5")) {
        return QStringLiteral("#009688");
    }
    return QStringLiteral("#9E9E9E");
}
} // namespace connection_text

ConnectionCard ConnectionCard::from(const Json &connection)
{
    using namespace connection_text;
    const Json &metadata = field(connection, "metadata");
    const QString type = text(field(metadata, "type"));

    ConnectionCard card;
    // A missing id and an empty one look the same on the card; idOf() keeps them apart.
    card.id = idOf(connection).value_or(QString());
    card.host = hostOf(connection);
    card.typeText = type.isEmpty() ? QStringLiteral("UNKNOWN") : type.toUpper();
    card.typeColor = connection_text::typeColor(type);

    const Json &chains = field(connection, "chains");
    // The rule is read only inside this branch, so a connection without a chain shows no rule even
    // if it has one.
    if (chains.is_array() && !chains.empty()) {
        QStringList links;
        for (const Json &link : chains) {
            links.append(text(link));
        }
        card.chainText = links.join(QStringLiteral(" → "));
        const QString rule = text(field(connection, "rule"));
        if (!rule.isEmpty()) {
            const QString payload = text(field(connection, "rulePayload"));
            // Passing both texts in one arg() call keeps a "%1" or "%2" inside the rule from being
            // replaced in turn.
            card.ruleText = payload.isEmpty() ? rule : QStringLiteral("%1 (%2)").arg(rule, payload);
        }
    }

    const auto meta = [&metadata](const char *key) { return text(field(metadata, key)); };
    if (has(connection, "start")) {
        card.rows.append(
            { QCoreApplication::translate("ConnectionCard", "开始时间"), startTime(text(field(connection, "start"))) });
    }
    // Both address rows are added even without data; a missing address and port read ":0".
    card.rows.append({ QCoreApplication::translate("ConnectionCard", "源地址"),
        QStringLiteral("%1:%2").arg(meta("sourceIP")).arg(port(field(metadata, "sourcePort"))) });
    card.rows.append({ QCoreApplication::translate("ConnectionCard", "目标地址"),
        QStringLiteral("%1:%2").arg(meta("destinationIP")).arg(port(field(metadata, "destinationPort"))) });
    const QString processPath = meta("processPath");
    if (!processPath.isEmpty()) {
        card.rows.append({ QCoreApplication::translate("ConnectionCard", "进程"), processName(processPath) });
    }
    card.rows.append({ QCoreApplication::translate("ConnectionCard", "网络类型"), meta("network").toUpper() });
    // Both counters must be present, or the row is left out. A null counter counts as present and
    // reads "0 B".
    if (has(connection, "upload") && has(connection, "download")) {
        card.rows.append({ QCoreApplication::translate("ConnectionCard", "上传/下载"),
            QStringLiteral("%1 / %2").arg(bytes(field(connection, "upload")), bytes(field(connection, "download"))) });
    }
    return card;
}
