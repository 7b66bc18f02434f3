#pragma once

#include "Ploverkit/model/AgentsSection.h"
#include "Ploverkit/projects/PackageManager.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QMenu;

namespace ploverkit {

class AppModel;
class ProjectWorkspace;

// How the project menu reaches outside the model; each defaults to the desktop's service.
struct ProjectMenuServices {
    std::function<void(const QString& folder)> revealFolder;
    std::function<void(const QString& folder)> openTerminal;
    // The command the AGENTS.md section tells agents to run.
    QString commandLinePath;
};

// The AGENTS.md item's title for each state of the file.
QString agentsMenuItemTitle(AgentsSectionStatus status);

// Sets the workspace's manager: `manager` as an override, or none for "Automatic". Choosing
// the one already in force changes nothing.
void chooseManager(ProjectWorkspace& workspace, std::optional<PackageManager> manager);

// Fills `menu` with the project menu for `workspace`, built from the current state: opening,
// Open Recent, Package Manager, script order and visibility, the folder's file manager and
// terminal, and the AGENTS.md item.
void fillProjectMenu(QMenu& menu, AppModel& model,
                     const std::shared_ptr<ProjectWorkspace>& workspace,
                     const ProjectMenuServices& services);

// The services of the running desktop.
ProjectMenuServices desktopProjectMenuServices();

} // namespace ploverkit
