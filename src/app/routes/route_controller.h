#pragma once

#include <QObject>

// Base of the screen controllers the ControllerRegistry hands out. A controller lives as long
// as the route that was on top when it was first looked up; onClose runs once when that
// route leaves the stack, before the controller is deleted (timers stop there).
class RouteController : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void onClose() { }
};
