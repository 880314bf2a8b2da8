#pragma once

#include "app/models/core_defaults.h"

#include <QDir>
#include <QFile>

// Core defaults for tests: every value under the reserved .invalid domain, so a document a test
// builds never names a real host, and a test sees that its own values (not the built-in ones)
// reached the document.
inline CoreDefaults testCoreDefaults()
{
    CoreDefaults defaults;
    defaults.mainlandDohResolvers = { QStringLiteral("https://doh1.kelmar.invalid/dns-query"),
        QStringLiteral("https://doh2.kelmar.invalid/dns-query") };
    defaults.geodataSiteDomain = QStringLiteral("geodata.kelmar.invalid");
    defaults.geoxGeoip = QStringLiteral("https://geodata.kelmar.invalid/latest/geoip.dat");
    defaults.geoxGeosite = QStringLiteral("https://geodata.kelmar.invalid/latest/geosite.dat");
    defaults.geoxMmdb = QStringLiteral("https://geodata.kelmar.invalid/latest/geoip.metadb");
    defaults.geoxAsn = QStringLiteral("https://geodata.kelmar.invalid/latest/GeoLite2-ASN.mmdb");
    defaults.latencyTestUrl = QStringLiteral("http://connectivity-check.kelmar.invalid/");
    defaults.realityServerName = QStringLiteral("reality-sni.kelmar.invalid");
    return defaults;
}

// Installs `defaults` as the bundle's core_defaults.json under `assetDirectory`, the way a test
// or the run script replaces the deployment's file.
inline bool installCoreDefaults(const QString &assetDirectory, const CoreDefaults &defaults)
{
    const QString directory = assetDirectory + QStringLiteral("/assets/config");
    QDir().mkpath(directory);
    QFile file(directory + QStringLiteral("/core_defaults.json"));
    return file.open(QIODevice::WriteOnly) && file.write(QByteArray::fromStdString(defaults.toJson().dump(2))) > 0;
}
