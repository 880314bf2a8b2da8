#pragma once

#include "app/models/json.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// What one card of the connections list shows, worked out from the connection object the core
// reports. The core's objects are loosely typed (ports and byte counts arrive as numbers or as
// numeric text, keys go missing), so every reader here settles on a value instead of failing.
struct ConnectionCard {
    struct Row {
        QString label;
        QString value;
        bool operator==(const Row &) const = default;
    };

    QString id;
    QString host;
    QString typeText;
    QString typeColor;
    // Empty when the connection has no chain: then neither badge is shown.
    QString chainText;
    // Empty when there is no rule (or no chain).
    QString ruleText;
    QList<Row> rows;

    bool operator==(const ConnectionCard &) const = default;

    [[nodiscard]] static ConnectionCard from(const Json &connection);
};

namespace connection_text
{
// The connection's id as text; none when it has no id.
[[nodiscard]] std::optional<QString> idOf(const Json &connection);
// "metadata" "host", or "destinationIP" when the host is empty.
[[nodiscard]] QString hostOf(const Json &connection);
// A port given as a number or as numeric text; 0 when missing or unreadable.
[[nodiscard]] int port(const Json &value);
// A byte count as "{n} B", "{x.x} KB" or "{x.x} MB"; a missing or unreadable value is 0.
[[nodiscard]] QString bytes(const Json &value);
// An ISO 8601 date-time: in UTC when the text carries "Z" or an offset, in local time when it
// carries neither; none when it does not parse. Fractions of any length are accepted (the core
// writes nanoseconds).
[[nodiscard]] std::optional<QDateTime> parseStart(const QString &text);
// "HH:mm:ss" of the parsed start; an empty text stays empty, an unparsable one is shown as it is.
[[nodiscard]] QString startTime(const QString &text);
// The last "/"-separated part of a process path.
[[nodiscard]] QString processName(const QString &path);
// The inbound type's chip colour, by the type in lower case.
[[nodiscard]] QString typeColor(const QString &type);
} // namespace connection_text
