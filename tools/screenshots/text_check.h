#pragma once

// The check of a translated run (kelmar-screenshots --lang <language> --check): every picture's
// accessibility tree (as the view tests walk it) and every Text on screen, for texts the catalogue
// left in the source language and for Texts cut short.
#include <QQuickWindow>
#include <QSet>
#include <QString>
#include <QStringList>

namespace screenshots
{
class TextCheck
{
public:
    // `language` "en": any Chinese character is a leftover. "zh_TW": a character that the
    // Simplified source texts use and no Traditional translation does is one. `catalogue` is
    // that language's .ts file.
    static bool start(const QString &language, const QString &catalogue);
    [[nodiscard]] static bool active();
    // Texts the pictures show that are the user's or a server's data (node names, log lines):
    // they read as written in every language.
    static void userData(const QStringList &texts);
    // Checks the window as it stands, naming `picture` in what it finds.
    static void inspect(QQuickWindow &window, const QString &picture);
    // Prints what was found; true when nothing was.
    static bool report();
};
} // namespace screenshots
