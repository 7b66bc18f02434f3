/*
 * Fills a project menu from the model and workspace as they stand at that moment, so enabled
 * states, checks and titles are fixed until the next fill. Actions hold the workspace only weakly
 * and check it when triggered, so an item in a menu left open after the project closes does
 * nothing. Outside services are copied from ProjectMenuServices into each action, and an empty one
 * makes its item do nothing.
 */
#include "Ploverkit/interface/window/ProjectMenu.h"

#include "Ploverkit/interface/menus/AgentSetupTexts.h"
#include "Ploverkit/interface/menus/OpenRecentMenu.h"
#include "Ploverkit/interface/shared/FolderOpeners.h"
#include "Ploverkit/model/AgentsFile.h"
#include "Ploverkit/model/AppModel.h"
#include "Ploverkit/model/ProjectWorkspace.h"

#include <QActionGroup>
#include <QMenu>

namespace ploverkit {

QString agentsMenuItemTitle(AgentsSectionStatus status) {
    switch (status) {
    case AgentsSectionStatus::noFile:
        return QStringLiteral("Create AGENTS.md with Ploverkit");
    case AgentsSectionStatus::missing:
        return QStringLiteral("Add Ploverkit to AGENTS.md");
    case AgentsSectionStatus::outdated:
        return QStringLiteral("Update Ploverkit in AGENTS.md");
    case AgentsSectionStatus::current:
        break;
    }
    // Reached for current, and for any value outside the four listed cases.
    return QStringLiteral("Ploverkit Added to AGENTS.md");
}

void chooseManager(ProjectWorkspace& workspace, std::optional<PackageManager> manager) {
    // Optionals compare equal when both are empty, so choosing Automatic with no override set
    // changes nothing.
    if (workspace.managerOverride() == manager)
        return;
    workspace.setManagerOverride(manager);
}

namespace {

void addManagerMenu(QMenu& menu, const std::shared_ptr<ProjectWorkspace>& workspace) {
    QMenu* managers = menu.addMenu(QStringLiteral("Package Manager"));
    managers->setObjectName(QStringLiteral("packageManagerMenu"));
    // Only the override is read, so "Automatic" is checked whenever none is set, even if a manager
    // was detected.
    const std::optional<PackageManager> current = workspace->managerOverride();
    std::weak_ptr<ProjectWorkspace> weak = workspace;
    // One of several: the chosen one carries a radio mark, the rest none.
    auto* choices = new QActionGroup(managers);
    choices->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    auto addChoice = [&](const QString& title, std::optional<PackageManager> manager) {
        QAction* item = managers->addAction(title);
        item->setCheckable(true);
        choices->addAction(item);
        item->setChecked(current == manager);
        // The submenu is the context object, so the connection ends with it; weak and manager are
        // copied into the slot.
        QObject::connect(item, &QAction::triggered, managers, [weak, manager] {
            if (auto strong = weak.lock())
                chooseManager(*strong, manager);
        });
    };
    addChoice(QStringLiteral("Automatic"), std::nullopt);
    managers->addSeparator();
    // One checkable item per entry of kAllPackageManagers, titled with its raw value.
    for (PackageManager manager : kAllPackageManagers)
        addChoice(rawValue(manager), manager);
}

} // namespace

void fillProjectMenu(QMenu& menu, AppModel& model,
                     const std::shared_ptr<ProjectWorkspace>& workspace,
                     const ProjectMenuServices& services) {
    AppModel* app = &model;
    menu.addAction(QStringLiteral("Open Project…"), &menu, [app] { app->openProjectPanel(); });
    // With no recent projects the submenu is left out rather than shown empty.
    if (!model.recentProjects().isEmpty()) {
        QMenu* recent = menu.addMenu(QStringLiteral("Open Recent"));
        recent->setObjectName(QStringLiteral("openRecentMenu"));
        fillOpenRecentMenu(*recent, model);
    }
    menu.addSeparator();
    // Without a workspace the menu ends here with only the opening items.
    if (!workspace)
        return;

    addManagerMenu(menu, workspace);
    std::weak_ptr<ProjectWorkspace> weak = workspace;
    // Turns a member function taking no arguments into a slot that calls it on the workspace only
    // while the workspace is still alive.
    auto onWorkspace = [weak](void (ProjectWorkspace::*operation)()) {
        return [weak, operation] {
            if (auto strong = weak.lock())
                ((*strong).*operation)();
        };
    };
    menu.addAction(QStringLiteral("Reset Script Order"), &menu,
                   onWorkspace(&ProjectWorkspace::resetScriptOrder))
        ->setEnabled(!workspace->customScriptOrderIDs().isEmpty());
    menu.addAction(QStringLiteral("Hide All Scripts"), &menu,
                   onWorkspace(&ProjectWorkspace::hideAllScripts))
        ->setEnabled(workspace->hasVisibleScripts());
    menu.addAction(QStringLiteral("Show All Scripts"), &menu,
                   onWorkspace(&ProjectWorkspace::showAllScripts))
        ->setEnabled(!workspace->hiddenScripts().isEmpty());
    menu.addSeparator();

    const QString folder = workspace->project().folderURL;
    // The function is copied into the slot, so the slot does not depend on services after this
    // call returns.
    auto reveal = services.revealFolder;
    menu.addAction(revealInFileManagerTitle(), &menu, [reveal, folder] {
        if (reveal)
            reveal(folder);
    });
    auto terminal = services.openTerminal;
    menu.addAction(QStringLiteral("Open in Terminal"), &menu, [terminal, folder] {
        if (terminal)
            terminal(folder);
    });
    menu.addSeparator();

    // Read from disk now, so the title follows the file as it is.
    const AgentsSectionStatus status = agentsSectionStatus(folder);
    QAction* agents = menu.addAction(agentsMenuItemTitle(status));
    agents->setObjectName(QStringLiteral("agentsFileItem"));
    // An up-to-date section shows as a checked, disabled item with no action connected.
    if (status == AgentsSectionStatus::current) {
        agents->setCheckable(true);
        agents->setChecked(true);
        agents->setEnabled(false);
    } else {
        // The path is copied at fill time, so a later setMenuServices affects only the next fill.
        const QString commandLinePath = services.commandLinePath;
        QObject::connect(agents, &QAction::triggered, &menu, [weak, commandLinePath] {
            if (auto strong = weak.lock())
                strong->updateAgentsFile(commandLinePath);
        });
    }
}

// Wraps the FolderOpeners calls and the running command line's path in one set of services.
ProjectMenuServices desktopProjectMenuServices() {
    ProjectMenuServices services;
    services.revealFolder = [](const QString& folder) { revealInFileManager(folder); };
    // No terminal on this machine: the command does nothing, as with no Terminal app.
    services.openTerminal = [](const QString& folder) { openInTerminal(folder); };
    // The same executable "Connect an Agent" names: the configured install prefix need not
    // be where the user installed it.
    services.commandLinePath = AgentSetupTexts::runningCommandLinePath();
    return services;
}

} // namespace ploverkit
