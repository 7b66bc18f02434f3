#pragma once

#include "Ploverkit/projects/PackageManager.h"

#include <QString>
#include <QStringList>

namespace ploverkit {

// Whether a script's name reaches a program whole as an argument: a process's arguments end
// at their first NUL, so "test\0" would arrive as "test" and run another script.
bool reachesProgramsWhole(const QString& scriptName);

// Whether `manager` can be told to run a script of this name at all. Bun takes the name "-"
// as its own standard input, whatever comes before it.
bool canRunScriptNamed(PackageManager manager, const QString& scriptName);

// The arguments after the manager's executable that run the script `scriptName`: "run" and
// the name. A name that begins with "-" follows "--", so that the manager takes it as the
// script's name and not as one of its own options ("--version", "--prefix=..."); npm, pnpm,
// Yarn and Bun all read the word after "--" as the script.
QStringList scriptRunArguments(const QString& scriptName);

} // namespace ploverkit
