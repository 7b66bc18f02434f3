#pragma once

#include "Ploverkit/projects/PackageManager.h"
#include "Ploverkit/projects/PackageProject.h"
#include "Ploverkit/projects/ProjectLoadError.h"

#include <QList>
#include <QString>
#include <variant>

namespace ploverkit {

// A loaded project or the reason it could not be loaded.
class ProjectLoadResult {
public:
    ProjectLoadResult(PackageProject project)
        : outcome_(std::move(project)) {}
    ProjectLoadResult(ProjectLoadError error)
        : outcome_(std::move(error)) {}

    bool ok() const { return std::holds_alternative<PackageProject>(outcome_); }
    explicit operator bool() const { return ok(); }
    // Only when ok().
    const PackageProject& project() const { return std::get<PackageProject>(outcome_); }
    PackageProject takeProject() { return std::move(std::get<PackageProject>(outcome_)); }
    // Only when !ok().
    const ProjectLoadError& error() const { return std::get<ProjectLoadError>(outcome_); }

private:
    std::variant<PackageProject, ProjectLoadError> outcome_;
};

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
