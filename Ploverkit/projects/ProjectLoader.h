#pragma once

#include "Ploverkit/base/Expected.h"
#include "Ploverkit/projects/PackageManager.h"
#include "Ploverkit/projects/PackageProject.h"
#include "Ploverkit/projects/ProjectLoadError.h"

#include <QList>
#include <QString>

namespace ploverkit {

// A loaded project or the reason it could not be loaded.
using ProjectLoadResult = Expected<PackageProject, ProjectLoadError>;

// Reads a project folder's package.json: its scripts in file order, its "packageManager"
// declaration, and its lock files, deciding which manager the project uses. Stateless; runs
// on the calling thread.
class ProjectLoader {
public:
    // package.json larger than this is refused as unreadable.
    static constexpr qint64 kMaxPackageJSONSize = 16 * 1024 * 1024;

    // `folder` is an absolute path; the project keeps it exactly as given.
    ProjectLoadResult load(const QString& folder) const;

    // The managers with at least one lock file in `folder`, each once, in the order
    // bun, pnpm, yarn, npm.
    static QList<PackageManager> lockfileManagers(const QString& folder);
};

} // namespace ploverkit
