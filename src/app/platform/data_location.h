#pragma once

#include <QString>

#include <functional>

// Where the program keeps what it writes. A program in a folder the user can write to (a copy
// unpacked anywhere, a build tree) keeps its data beside itself, in "data", so that the folder
// carries everything and two copies keep apart; the Windows program always does. A program in a
// folder the user cannot write to, as a package installs it under /opt, keeps its data in the
// user's own data directory instead: $XDG_DATA_HOME/kelmar/data, by default
// ~/.local/share/kelmar/data. Either way the files installed with the program (the core, the
// assets) are read from beside the program.
class DataLocation
{
public:
    enum class Place {
        besideProgram, // {program directory}/data
        userDataDirectory, // {user data directory}/kelmar/data
    };

    // What the decision depends on; tests give their own.
    struct Environment {
        QString xdgDataHome; // empty: not set
        QString home; // empty: not set
        // Whether this user may create entries in `directory`.
        std::function<bool(const QString &directory)> canWrite;

        static Environment current();
    };

    struct Choice {
        Place place;
        QString path;
    };

    static Choice choose(const QString &executableDirectory, const Environment &environment = Environment::current());
};
