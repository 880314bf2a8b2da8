#pragma once

#include "app/routes/route_controller.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

class ControllerRegistry;

// The home screen: which of its three tabs is shown, and the header's title and refresh.
class HomeController : public RouteController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Looked up through the controller registry")
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentIndexChanged)
    Q_PROPERTY(QString title READ getTitle NOTIFY currentIndexChanged)

public:
    explicit HomeController(ControllerRegistry &registry, QObject *parent = nullptr);

    [[nodiscard]] int currentIndex() const { return m_currentIndex; }
    Q_INVOKABLE void changePage(int index);
    [[nodiscard]] Q_INVOKABLE QString getTitle() const;
    // Asks the dashboard to refresh its proxy state, when there is a dashboard.
    Q_INVOKABLE void refreshProxy();

Q_SIGNALS:
    void currentIndexChanged();

private:
    ControllerRegistry &m_registry;
    int m_currentIndex = 0;
};
