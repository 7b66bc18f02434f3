#pragma once

#include "Ploverkit/projects/PackageManager.h"
#include "Ploverkit/projects/ProjectScript.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace ploverkit {

// A loaded project folder. Built by ProjectLoader::load.
struct PackageProject {
    // The folder exactly as it was passed to the loader (an absolute path).
    QString folderURL;
    // The "scripts" members in file order; a name that occurs twice stays twice.
    QList<ProjectScript> scripts;
    // The manager the "packageManager" field names, when it names a supported one.
    std::optional<PackageManager> declaredManager;
    // The manager in effect for the project.
    std::optional<PackageManager> detectedManager;
    // About an unsupported declaration or several lock files.
    std::optional<QString> managerWarning;
    // Whether the top level holds "scripts" more than once: the list comes from the first,
    // while npm, pnpm and Yarn read the last (Node's JSON.parse keeps the last member of a
    // key).
    bool repeatsScriptsKey = false;
    // The script names that the top level's "scripts" objects hold more than once, together,
    // whatever their values, in the order of their first members: the list shows the first
    // command of such a name while every manager runs the last.
    QStringList repeatedScriptNames;

    // The key whose repetition keeps the script `name` from running: "scripts" when the top
    // level repeats it, else `name` when "scripts" repeats that; none when it may run.
    std::optional<QString> repeatedKeyKeepingFromRunning(const QString& name) const {
        if (repeatsScriptsKey)
            return QStringLiteral("scripts");
        if (repeatedScriptNames.contains(name))
            return name;
        return std::nullopt;
    }

    friend bool operator==(const PackageProject&, const PackageProject&) = default;
};

} // namespace ploverkit
