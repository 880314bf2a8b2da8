#pragma once

#include <QCoroTask>
#include <QObject>

// High-level core operations and the service status.
// Not built yet: the core-manager work replaces this file.
class ClashManager : public QObject
{
    Q_OBJECT
public:
    static ClashManager &getInstance();

    QCoro::Task<> initializeWithDefaultSettings();
};
