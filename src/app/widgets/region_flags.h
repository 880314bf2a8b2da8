#pragma once

#include <QFont>
#include <QObject>
#include <QString>
#include <QStringView>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QQmlEngine;
class QJSEngine;

namespace regionflag
{
// The region a text's leading flag names, as two lower-case letters ("hk" for "🇭🇰 香港"), or
// empty when the text does not begin with a pair of regional-indicator letters.
[[nodiscard]] QString leadingRegion(QStringView text);
// The text after its leading flag and the spaces that follow it; the text itself without one.
[[nodiscard]] QString afterLeadingFlag(QStringView text);
// Whether a font, with the fallbacks the system gives it, joins a flag's two letters into one
// glyph: a font that does draws the flag.
[[nodiscard]] bool fontJoinsFlags(const QFont &font);
} // namespace regionflag

// How node names draw their flags. Windows' fonts have no flag glyphs (and Qt's Windows font
// engine draws colour fonts in one colour), so a flag shows as two letters there; the program
// carries the flags as images, taken from a colour emoji font at build time, and draws the
// image before the rest of the name. On Linux the system's emoji font draws them where one is
// installed.
class RegionFlags : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool systemDrawsFlags READ systemDrawsFlags NOTIFY systemDrawsFlagsChanged)

public:
    // Not default-constructible, so that QML takes the instance the shell binds.
    explicit RegionFlags(QObject *parent);
    static RegionFlags *create(QQmlEngine *engine, QJSEngine *);

    [[nodiscard]] static bool systemFontsDrawFlags();
    // Asked of the fonts when first needed: the fallback search costs time the start has not.
    [[nodiscard]] bool systemDrawsFlags() const;
    void setSystemDrawsFlags(bool draws);

    // The address of the built-in image of the name's leading flag; empty when the name has none
    // or the colour font had no flag for its region.
    Q_INVOKABLE [[nodiscard]] QString imageFor(const QString &name) const;
    Q_INVOKABLE [[nodiscard]] static QString withoutFlag(const QString &name);

Q_SIGNALS:
    void systemDrawsFlagsChanged();

private:
    mutable std::optional<bool> m_systemDrawsFlags;
};
