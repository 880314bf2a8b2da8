#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

// The client's end of the control channel to the core program.
// Not built yet: the core-link work replaces this file.
class ClashService : public QObject
{
    Q_OBJECT
public:
    static ClashService &getInstance();

    [[nodiscard]] bool isInitialized() const { return false; }
    QCoro::Task<bool> startup(QString homeDirectory, int logLevel);
    QCoro::Task<> shutdown();
};
