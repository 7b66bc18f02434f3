#pragma once

#include "Ploverkit/projects/PackageManager.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace ploverkit {

// Whether a script's name reaches a program whole as an argument: a process's arguments end
// at their first NUL, so "test\0" would arrive as "test" and run another script.
bool reachesProgramsWhole(const QString& scriptName);

// What a manager takes a script's name for when it can't take it for a script's.
enum class ScriptNameClash {
    // Its own standard input.
    standardInput,
    // The path of a file to run.
    filePath,
    // A request for its usage, which it prints and succeeds.
    usageRequest,
    // A hidden script, which it runs only when another script calls it.
    hiddenScript,
};

// What `manager` takes a script of this name for instead of the script, whatever comes
// before the name; none when it runs the script. Bun takes "-" as its standard input, a name
// that begins with "." or "/" as a file's path (even one that names no file, or one that is
// a script's name too), and an empty name as a request for its usage. pnpm hides the
// scripts whose names begin with ".": it refuses to run them but from another script.
std::optional<ScriptNameClash> scriptNameClash(PackageManager manager, const QString& scriptName);

// Whether `manager` can be told to run a script of this name at all.
bool canRunScriptNamed(PackageManager manager, const QString& scriptName);

// The arguments after the manager's executable that run the script `scriptName`: "run" and
// the name. A name that begins with "-" follows "--", so that the manager takes it as the
// script's name and not as one of its own options ("--version", "--prefix=..."); npm, pnpm,
// Yarn and Bun all read the word after "--" as the script.
QStringList scriptRunArguments(const QString& scriptName);

} // namespace ploverkit
