/*
 * Builds what goes back to agents: status and output replies, snapshots of open and closed
 * projects with their scripts, and run records with status, exit code, timestamps and an output
 * tail. Run state is read from the workspace's ScriptRunSession for each script name, and a script
 * without a session is reported as idle. statusWord and exitCodeOf map RunStatus to the reply
 * words and exit codes, and both snapshots and run records use them.
 */
#include "Ploverkit/agent/server/AgentController.h"
#include "Ploverkit/agent/server/AgentReplyText.h"
#include "Ploverkit/model/AppModel.h"
#include "Ploverkit/projects/ProjectLoader.h"
#include "Ploverkit/runs/session/ScriptRunSession.h"

#include <QDateTime>
#include <QSet>
#include <algorithm>

namespace ploverkit {

using namespace Qt::StringLiterals;

namespace {

// Converts to whole seconds since the epoch, dropping any fraction of a second.
std::optional<AgentDate> agentDate(const std::optional<QDateTime>& moment) {
    if (!moment)
        return std::nullopt;
    return AgentDate(std::chrono::seconds(moment->toSecsSinceEpoch()));
}

// A snapshot holding only name, command and the idle status; every other field keeps its default.
AgentScript idleScript(const ProjectScript& script) {
    AgentScript snapshot;
    snapshot.name = script.name.toStdString();
    snapshot.command = script.command.toStdString();
    snapshot.status = AgentController::statusWord(RunStatus::idle());
    return snapshot;
}

// Names compared by Unicode scalar values.
bool precedesByCodePoint(const QString& a, const QString& b) {
    // toUcs4 gives lists of code points that compare element by element. For example, "Z" (U+005A)
    // sorts before "a" (U+0061), and "dev" sorts before "dev:web".
    return a.toUcs4() < b.toUcs4();
}

} // namespace

std::string AgentController::statusWord(RunStatus status) {
    switch (status.kind()) {
    case RunStatus::Kind::idle:
        return "idle";
    case RunStatus::Kind::starting:
        return "starting";
    case RunStatus::Kind::running:
        return "running";
    case RunStatus::Kind::stopping:
        return "stopping";
    case RunStatus::Kind::succeeded:
        return "succeeded";
    case RunStatus::Kind::stopped:
        return "stopped";
    case RunStatus::Kind::failed:
        return "failed";
    }
    // Reached only for a kind outside the listed cases.
    return "idle";
}

// A failed run reports its own exit code, a succeeded run reports 0, and every other state reports
// no code.
std::optional<std::int32_t> AgentController::exitCodeOf(RunStatus status) {
    if (status.kind() == RunStatus::Kind::failed)
        return status.exitCode();
    if (status.kind() == RunStatus::Kind::succeeded)
        return 0;
    return std::nullopt;
}

AgentResult<AgentResponse> AgentController::makeStatusReply(const AgentRequest& request) const {
    AgentResponse response;
    response.ok = true;
    std::vector<AgentProject> projects;
    // A named project gives a one-project reply. Otherwise every open workspace is listed in the
    // model's order, and the list is empty when none are open.
    if (request.project && !request.project->empty()) {
        auto resolved = resolveProject(request.project);
        if (!resolved)
            return unexpected(resolved.error());
        if (resolved->workspace) {
            projects.push_back(snapshotWorkspace(*resolved->workspace));
        } else {
            // A folder that is not open is only read, never opened.
            auto loaded = ProjectLoader().load(resolved->folder);
            if (!loaded)
                return unexpected(AgentFailure(loaded.error()));
            projects.push_back(snapshotClosedProject(loaded.value()));
            // The note tells the agent that running a script will ask to open the project.
            response.note =
                (projectNameOf(loaded.value().folderURL) +
                 u" isn’t open in Ploverkit. Running one of its scripts asks to open it."_s)
                    .toStdString();
        }
    } else {
        for (const auto& workspace : model_.workspaces())
            projects.push_back(snapshotWorkspace(*workspace));
    }
    response.projects = std::move(projects);
    return response;
}

AgentResult<AgentResponse> AgentController::makeOutputReply(const AgentRequest& request) const {
    auto resolved = resolveProject(request.project);
    if (!resolved)
        return unexpected(resolved.error());
    if (!resolved->workspace)
        return unexpected(AgentFailure(AgentError::notOpen(resolved->folder)));
    // The script name is checked after the project, so project errors come first.
    if (!request.script || request.script->empty())
        return unexpected(AgentFailure(AgentError::missingScript()));
    const ProjectWorkspace& workspace = *resolved->workspace;
    // Past runs count, so output can be read for a script that has since left package.json.
    auto script = findScript(QString::fromStdString(*request.script), workspace, true);
    if (!script)
        return unexpected(script.error());

    const auto session = workspace.session(script->name);
    AgentResponse response;
    response.ok = true;
    // The output command defaults to kOutputCommandLines lines.
    response.run = makeRunRecord(workspace, script->name, session.get(),
                                 request.lines.value_or(kOutputCommandLines));
    // With no session, the record stays idle and a note explains why.
    if (!session)
        response.note =
            (u"“"_s + script->name + u"” hasn’t run since Ploverkit opened this project."_s)
                .toStdString();
    return response;
}

AgentProject AgentController::snapshotWorkspace(const ProjectWorkspace& workspace) const {
    const PackageProject& project = workspace.project();
    AgentProject snapshot;
    snapshot.name = projectNameOf(project.folderURL).toStdString();
    snapshot.path = workspace.folderURL().toStdString();
    // An override set on the workspace wins over the detected manager. With neither,
    // packageManager stays unset.
    if (const auto manager = workspace.managerOverride().has_value() ? workspace.managerOverride()
                                                                     : project.detectedManager)
        snapshot.packageManager = rawValue(*manager).toStdString();
    snapshot.isOpen = true;
    // The project is the front one when its folder URL equals the model's active workspace ID.
    snapshot.isFront = model_.activeWorkspaceID() == workspace.folderURL();
    if (workspace.errorMessage())
        snapshot.problem = workspace.errorMessage()->toStdString();

    QSet<QString> listed;
    // Scripts are listed in the workspace's custom order. Headings are skipped and each name
    // appears once.
    for (const auto& script : orderedScripts(workspace.customScriptOrderIDs(), project.scripts)) {
        if (script.isSectionHeading() || listed.contains(script.name))
            continue;
        listed.insert(script.name);
        snapshot.scripts.push_back(snapshotScript(script, workspace));
    }
    QList<ProjectScript> others;
    // Active runs whose scripts are no longer listed are added after the others, sorted by code
    // point. Inactive runs of such scripts are left out.
    for (const auto& [name, session] : workspace.sessions()) {
        if (session && !listed.contains(name) && session->status().isActive())
            others.append(session->script());
    }
    std::sort(others.begin(), others.end(), [](const ProjectScript& a, const ProjectScript& b) {
        return precedesByCodePoint(a.name, b.name);
    });
    for (const auto& script : others)
        snapshot.scripts.push_back(snapshotScript(script, workspace));
    return snapshot;
}

AgentScript AgentController::snapshotScript(const ProjectScript& script,
                                            const ProjectWorkspace& workspace) {
    AgentScript snapshot = idleScript(script);
    if (const auto session = workspace.session(script.name)) {
        snapshot.status = statusWord(session->status());
        snapshot.exitCode = exitCodeOf(session->status());
        snapshot.needsInput = session->isWaitingForInput();
        snapshot.startedAt = agentDate(session->startedAt());
        snapshot.endedAt = agentDate(session->endedAt());
    }
    // The hidden flag is matched by script name.
    snapshot.hidden = workspace.hiddenScriptIDs().contains(script.name);
    return snapshot;
}

// A closed project has no workspace state, so scripts appear in package.json order, all idle, and
// managerWarning fills the problem field.
AgentProject AgentController::snapshotClosedProject(const PackageProject& project) {
    AgentProject snapshot;
    snapshot.name = projectNameOf(project.folderURL).toStdString();
    snapshot.path = project.folderURL.toStdString();
    if (project.detectedManager)
        snapshot.packageManager = rawValue(*project.detectedManager).toStdString();
    snapshot.isOpen = false;
    snapshot.isFront = false;
    if (project.managerWarning)
        snapshot.problem = project.managerWarning->toStdString();
    QSet<QString> listed;
    for (const auto& script : project.scripts) {
        if (script.isSectionHeading() || listed.contains(script.name))
            continue;
        listed.insert(script.name);
        snapshot.scripts.push_back(idleScript(script));
    }
    return snapshot;
}

AgentRun AgentController::makeRunRecord(const ProjectWorkspace& workspace,
                                        const QString& scriptName, const ScriptRunSession* session,
                                        std::int64_t lineCount,
                                        std::optional<AgentRun::WaitResult> waitResult,
                                        std::optional<double> waitedSeconds) {
    AgentRun record;
    record.project = projectNameOf(workspace.project().folderURL).toStdString();
    record.projectPath = workspace.folderURL().toStdString();
    record.script = scriptName.toStdString();
    record.status = statusWord(RunStatus::idle());
    if (session) {
        record.status = statusWord(session->status());
        record.exitCode = exitCodeOf(session->status());
        record.needsInput = session->isWaitingForInput();
        record.startedAt = agentDate(session->startedAt());
        record.endedAt = agentDate(session->endedAt());
        // Output is attached only when lineCount is at least 1, so 0 or a negative count leaves it
        // empty. The tail comes from the session's screen text.
        if (lineCount >= 1)
            record.output = outputTail(session->screen().text(), lineCount);
    }
    // The wait result and waited seconds are set whether or not there is a session.
    record.waitResult = waitResult;
    record.waitedSeconds = waitedSeconds;
    return record;
}

} // namespace ploverkit
