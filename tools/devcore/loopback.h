#pragma once

#include <QHostAddress>
#include <QString>

#include <optional>

// The development core reaches this machine only: a destination is allowed when it is
// "localhost" or a loopback address literal. Names are never looked up.
inline std::optional<QHostAddress> loopbackAddress(const QString &host)
{
    QString name = host.trimmed();
    if (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']'))) {
        name = name.mid(1, name.size() - 2);
    }
    if (name.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) {
        return QHostAddress(QHostAddress::LocalHost);
    }
    const QHostAddress address(name);
    if (address.isNull() || !address.isLoopback()) {
        return std::nullopt;
    }
    return address;
}
