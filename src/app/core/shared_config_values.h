#pragma once

#include "app/models/app_config_model.h"
#include "app/models/sys_config_model.h"

#include <QObject>
#include <QString>

// The stored configuration as the screens may read it. The controller secret stays on the C++
// side, and so do the nested sections (dns, tun, hosts, rules, filters), which have their own
// editors. Absent numbers read 0, absent texts "".
class AppConfigValues
{
    Q_GADGET
    Q_PROPERTY(int port MEMBER port)
    Q_PROPERTY(int socksPort MEMBER socksPort)
    Q_PROPERTY(int mixedPort MEMBER mixedPort)
    Q_PROPERTY(int redirPort MEMBER redirPort)
    Q_PROPERTY(int tproxyPort MEMBER tproxyPort)
    Q_PROPERTY(bool allowLan MEMBER allowLan)
    Q_PROPERTY(QString bindAddress MEMBER bindAddress)
    Q_PROPERTY(QString mode MEMBER mode)
    Q_PROPERTY(QString logLevel MEMBER logLevel)
    Q_PROPERTY(bool ipv6 MEMBER ipv6)
    Q_PROPERTY(QString externalController MEMBER externalController)
    Q_PROPERTY(QString minLogLevel MEMBER minLogLevel)

public:
    int port = 0;
    int socksPort = 0;
    int mixedPort = 0;
    int redirPort = 0;
    int tproxyPort = 0;
    bool allowLan = false;
    QString bindAddress;
    QString mode;
    QString logLevel;
    bool ipv6 = false;
    QString externalController;
    QString minLogLevel;

    [[nodiscard]] static AppConfigValues from(const AppConfigModel &config);
    bool operator==(const AppConfigValues &) const = default;
};

// The account service's system configuration: its name and the links the screens open. All ""
// (tag 0) until the service has answered.
class SysConfigValues
{
    Q_GADGET
    Q_PROPERTY(QString appName MEMBER appName)
    Q_PROPERTY(QString appUrl MEMBER appUrl)
    Q_PROPERTY(QString affurl MEMBER affurl)
    Q_PROPERTY(QString userLoginUrl MEMBER userLoginUrl)
    Q_PROPERTY(QString userLoginUrlKe MEMBER userLoginUrlKe)
    Q_PROPERTY(QString userBuy MEMBER userBuy)
    Q_PROPERTY(QString userTicket MEMBER userTicket)
    Q_PROPERTY(QString userReg MEMBER userReg)
    Q_PROPERTY(QString userReset MEMBER userReset)
    Q_PROPERTY(QString userTutorial MEMBER userTutorial)
    Q_PROPERTY(QString userRofile MEMBER userRofile)
    Q_PROPERTY(QString userDownload MEMBER userDownload)
    Q_PROPERTY(int tag MEMBER tag)

public:
#define KELMAR_SYS_CONFIG_VALUE(member, key) QString member;
    KELMAR_SYS_CONFIG_TEXT_FIELDS(KELMAR_SYS_CONFIG_VALUE)
#undef KELMAR_SYS_CONFIG_VALUE
    int tag = 0;

    [[nodiscard]] static SysConfigValues from(const std::optional<SysConfigModel> &config);
    bool operator==(const SysConfigValues &) const = default;
};
