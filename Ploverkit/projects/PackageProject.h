#pragma once

#include "Ploverkit/projects/PackageManager.h"
#include "Ploverkit/projects/ProjectScript.h"

#include <QList>
#include <QString>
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

    friend bool operator==(const PackageProject&, const PackageProject&) = default;
};

} // namespace ploverkit
