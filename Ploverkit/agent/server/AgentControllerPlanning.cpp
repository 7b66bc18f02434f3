/*
 * Turns an AgentRequest into an Action through const methods. The Action is either a finished
 * AgentResponse, used for status, output and requests with nothing to do, or an Operation that
 * AgentControllerOperations carries out. plan dispatches on the command; helpers resolve the
 * project from a path, or use the front workspace when no path is given, and then resolve the
 * script. Names are checked against package.json scripts and, for commands about existing runs,
 * also against the workspace's run sessions. Folders that aren't open are read from disk with
 * ProjectLoader, so a run request can be refused before anyone is asked to open the project.
 */
#include "Ploverkit/agent/server/AgentController.h"
#include "Ploverkit/agent/server/AgentReplyText.h"
#include "Ploverkit/model/AppModel.h"
#include "Ploverkit/model/QtFolderPaths.h"
#include "Ploverkit/model/StartError.h"
#include "Ploverkit/projects/ProjectLoader.h"
#include "Ploverkit/projects/ScriptRunArguments.h"
#include "Ploverkit/runs/session/ScriptRunSession.h"

#include <QFile>

namespace ploverkit {

using namespace Qt::StringLiterals;

namespace {

// The script name a request gives, or missingScript.
AgentResult<QString> requestedScriptName(const AgentRequest& request) {
    // An empty script name is treated the same as a missing one.
    if (!request.script || request.script->empty())
        return unexpected(AgentFailure(AgentError::missingScript()));
    return QString::fromStdString(*request.script);
}

AgentResult<PackageProject> loadProject(const QString& folder) {
    // Each call reads the folder from disk with a new loader, and any load error is wrapped as an
    // AgentFailure.
    auto loaded = ProjectLoader().load(folder);
    if (!loaded)
        return unexpected(AgentFailure(loaded.error()));
    return std::move(loaded).value();
}

// Wraps a name in curly quotes for use in reply notes.
std::string quoted(const QString& name) {
    return (u"“"_s + name + u"”"_s).toStdString();
}

} // namespace

AgentResult<AgentController::Action> AgentController::plan(const AgentRequest& request) const {
    using Command = AgentRequest::Command;
    switch (request.command) {
    case Command::status: {
        auto reply = makeStatusReply(request);
        if (!reply)
            return unexpected(reply.error());
        return Action(std::move(*reply));
    }
    case Command::open: {
        auto resolved = resolveProject(request.project);
        if (!resolved)
            return unexpected(resolved.error());
        // An already open project is answered right away with its snapshot and a note, and no
        // operation is planned.
        if (const auto& workspace = resolved->workspace) {
            AgentResponse response;
            response.ok = true;
            response.projects = std::vector{snapshotWorkspace(*workspace)};
            response.note =
                (projectNameOf(workspace->project().folderURL) + u" was already open."_s)
                    .toStdString();
            return Action(std::move(response));
        }
        // A closed project is loaded now so the OpenOperation carries its contents into the
        // confirmation.
        auto project = loadProject(resolved->folder);
        if (!project)
            return unexpected(project.error());
        return Action(Operation(OpenOperation{resolved->folder, std::move(*project)}));
    }
    case Command::run:
    case Command::restart:
        // Run and restart share one planner; the restarting flag records which command it was.
        return planRunOrRestart(request);
    case Command::stop:
    case Command::wait:
        return planStopOrWait(request);
    case Command::output: {
        auto reply = makeOutputReply(request);
        if (!reply)
            return unexpected(reply.error());
        return Action(std::move(*reply));
    }
    case Command::input:
        return planInput(request);
    }
    // Reached only for a command value outside the listed cases, which is answered with
    // missingScript.
    return unexpected(AgentFailure(AgentError::missingScript()));
}

AgentResult<AgentController::Action>
AgentController::planRunOrRestart(const AgentRequest& request) const {
    // The project is resolved before the script name is read, so a bad project is the error
    // reported first.
    auto resolved = resolveProject(request.project);
    if (!resolved)
        return unexpected(resolved.error());
    auto name = requestedScriptName(request);
    if (!name)
        return unexpected(name.error());

    RunOperation operation;
    operation.folder = resolved->folder;
    operation.restarting = request.command == AgentRequest::Command::restart;
    // For an open project, scripts come from its loaded package.json. The run map is empty, so
    // past runs don't make a name valid.
    if (const auto& workspace = resolved->workspace) {
        auto script = resolveScript(*name, workspace->project().scripts, {},
                                    projectNameOf(workspace->project().folderURL));
        if (!script)
            return unexpected(script.error());
        operation.open = workspace;
        operation.script = std::move(*script);
    } else {
        // For a closed project, open stays null and project is set. performRun relies on exactly
        // one of the two being set.
        auto project = loadProject(resolved->folder);
        if (!project)
            return unexpected(project.error());
        auto script = resolveScript(*name, project->scripts, {}, projectNameOf(project->folderURL));
        if (!script)
            return unexpected(script.error());
        operation.project = std::move(*project);
        operation.script = std::move(*script);
    }
    // Refused before anyone is asked to open the project for it.
    if (!reachesProgramsWhole(operation.script.name))
        return unexpected(AgentFailure(StartError::nameNoProgramTakes(operation.script.name)));
    // Whichever branch ran above supplies the project used for the duplicate-key check.
    const PackageProject& project = operation.open ? operation.open->project() : *operation.project;
    // When this returns a repeated key, the start is refused with an error built from it.
    if (auto repeated = project.repeatedKeyKeepingFromRunning(operation.script.name))
        return unexpected(AgentFailure(StartError::repeatedInPackageJSON(std::move(*repeated))));
    return Action(Operation(std::move(operation)));
}

// Steps shared by stop, wait and input: the open project, the script and its latest run.
AgentResult<AgentController::RunTarget>
AgentController::findRunTarget(const AgentRequest& request) const {
    auto resolved = resolveProject(request.project);
    if (!resolved)
        return unexpected(resolved.error());
    // Stop, wait and input all need an open project. A folder that is known but closed gets
    // notOpen.
    if (!resolved->workspace)
        return unexpected(AgentFailure(AgentError::notOpen(resolved->folder)));
    auto name = requestedScriptName(request);
    if (!name)
        return unexpected(name.error());
    // Past runs are included, so a script removed from package.json but still holding a session
    // can be found.
    auto script = findScript(*name, *resolved->workspace, true);
    if (!script)
        return unexpected(script.error());
    RunTarget target;
    target.workspace = resolved->workspace;
    // The session is null when the script hasn't run since the project was opened.
    target.session = resolved->workspace->session(script->name);
    target.script = std::move(*script);
    return target;
}

AgentResult<AgentController::Action>
AgentController::planStopOrWait(const AgentRequest& request) const {
    auto target = findRunTarget(request);
    if (!target)
        return unexpected(target.error());
    const QString& name = target->script.name;
    AgentResponse response;
    response.ok = true;

    if (request.command == AgentRequest::Command::stop) {
        // Only an active run needs a stop operation. Otherwise the current record is returned with
        // a note saying it wasn't running.
        if (target->session && target->session->status().isActive())
            return Action(Operation(StopOperation{std::move(*target)}));
        response.run = makeRunRecord(*target->workspace, name, target->session.get(),
                                     request.lines.value_or(kStopOutputLines));
        response.note = quoted(name) + " wasn’t running.";
        return Action(std::move(response));
    }

    // A wait is planned for any session, finished or not. Only a script with no session at all is
    // answered directly, with an idle record.
    if (target->session)
        return Action(Operation(WaitOperation{std::move(*target)}));
    response.run = makeRunRecord(*target->workspace, name, nullptr,
                                 request.lines.value_or(kDefaultOutputLines));
    response.note = quoted(name) + " hasn’t run since Ploverkit opened this project.";
    return Action(std::move(response));
}

AgentResult<AgentController::Action> AgentController::planInput(const AgentRequest& request) const {
    auto target = findRunTarget(request);
    if (!target)
        return unexpected(target.error());
    // Input needs an active run; a finished or missing run gives notRunning.
    if (!target->session || !target->session->status().isActive())
        return unexpected(AgentFailure(AgentError::notRunning(target->script.name)));
    // The request's input is converted by agentInputBytes, and a conversion error becomes the
    // failure.
    auto bytes = agentInputBytes(request);
    if (!bytes)
        return unexpected(AgentFailure(bytes.error()));
    return Action(Operation(InputOperation{std::move(*target), std::move(*bytes)}));
}

AgentResult<AgentController::ResolvedProject>
AgentController::resolveProject(const std::optional<std::string>& project) const {
    // With no project given, the front workspace is used; if nothing is open the result is
    // noProject.
    if (!project || project->empty()) {
        auto active = model_.activeWorkspace();
        if (!active)
            return unexpected(AgentFailure(AgentError::noProject()));
        return ResolvedProject{active, active->folderURL()};
    }

    // A lookup stored in plannedLookup_ is reused only when it was made for this exact path.
    // Otherwise the lookup is done now.
    const ProjectLookup lookup = plannedLookup_ && plannedLookup_->path == *project
                                     ? *plannedLookup_
                                     : lookUpProject(*project);
    if (!lookup.match) {
        // A path that is too long gets its own error; every other path problem is reported as
        // unusableFolderPath.
        if (lookup.match.error() == ProjectPathProblem::tooLong)
            return unexpected(AgentFailure(AgentError::folderPathTooLong()));
        return unexpected(
            AgentFailure(AgentError::unusableFolderPath(QString::fromStdString(*project))));
    }
    const ProjectPathMatch& match = *lookup.match;
    if (match.openFolder) {
        // The open workspace is held weakly and may have closed since the lookup. If it has,
        // resolution falls through to the folder match.
        if (auto workspace = lookup.open[*match.openFolder].lock())
            return ResolvedProject{workspace, workspace->folderURL()};
    }
    // The matched folder is kept in the filesystem's 8-bit encoding, so it is decoded with
    // QFile::decodeName.
    if (match.folder)
        return ResolvedProject{nullptr, QFile::decodeName(match.folder->c_str())};
    return unexpected(AgentFailure(AgentError::noProject(QString::fromStdString(*project))));
}

AgentController::ProjectLookup AgentController::lookUpProject(const std::string& path) const {
    // openFolders yields the open workspaces and their folders; an openFolder index in the match
    // points into open.
    auto [open, folders] = openFolders();
    // The home folder is encoded the same way as folder paths so matchProjectPath compares like
    // with like.
    auto match = matchProjectPath(path, QFile::encodeName(homeFolder).toStdString(), folders);
    return ProjectLookup{path, std::move(open), std::move(match)};
}

std::shared_ptr<ProjectWorkspace> AgentController::workspaceForFolder(const QString& folder) const {
    return model_.workspaceForFolder(folder);
}

AgentResult<ProjectScript>
AgentController::resolveScript(const QString& name, const QList<ProjectScript>& scripts,
                               const std::map<QString, std::shared_ptr<ScriptRunSession>>& runs,
                               const QString& projectName) {
    // The first script with this name that isn't a section heading wins; later duplicates are
    // ignored.
    for (const auto& script : scripts) {
        if (script.name == name && !script.isSectionHeading())
            return script;
    }
    // Falls back to the script a past run was started with. Null sessions are skipped.
    if (const auto run = runs.find(name); run != runs.end() && run->second)
        return run->second->script();

    // The list of available names skips headings and drops duplicates, keeping package.json order.
    QStringList available;
    for (const auto& script : scripts) {
        if (!script.isSectionHeading() && !available.contains(script.name))
            available.append(script.name);
    }
    return unexpected(AgentFailure(AgentError::unknownScript(name, projectName, available)));
}

AgentResult<ProjectScript> AgentController::findScript(const QString& name,
                                                       const ProjectWorkspace& workspace,
                                                       bool includeRuns) {
    // A static empty map stands in when runs are excluded, so the reference passed to
    // resolveScript stays valid.
    static const ProjectWorkspace::SessionMap noRuns;
    return resolveScript(name, workspace.project().scripts,
                         includeRuns ? workspace.sessions() : noRuns,
                         projectNameOf(workspace.project().folderURL));
}

} // namespace ploverkit
