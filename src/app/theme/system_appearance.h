#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// Whether the system asks for dark colours. Read from the application palette the platform
// provides, and followed when the system changes it. Also the system's fixed-width font, for
// paths: a family name such as "monospace" exists on Linux desktops only.
class SystemAppearance : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark READ isDark NOTIFY darkChanged)
    Q_PROPERTY(QString fixedFontFamily READ fixedFontFamily CONSTANT)

public:
    explicit SystemAppearance(QObject *parent = nullptr);

    [[nodiscard]] bool isDark() const { return m_dark; }
    [[nodiscard]] static QString fixedFontFamily();

Q_SIGNALS:
    void darkChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void update();

    bool m_dark = false;
};
