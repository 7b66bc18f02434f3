/*
 * Carries out an agent request that planning has already turned into an Action. A finished
 * AgentResponse goes straight back; an Operation opens a project, starts or restarts a script,
 * stops a run, waits on one or types input into it. Results return through the Done callback,
 * often after asynchronous steps: confirmOpen asks the user before a closed project is opened,
 * stopAndWait calls back once a run has stopped, and waitForRun hands a WaitOutcome to
 * replyAfterWait, which turns it into a run record. Because those steps take time, permission and
 * the workspace's presence in the model are checked again after them.
 */
#include "Ploverkit/agent/server/AgentController.h"
#include "Ploverkit/agent/server/AgentReplyText.h"
#include "Ploverkit/model/AppModel.h"
#include "Ploverkit/runs/session/ScriptRunSession.h"

namespace ploverkit {

using namespace Qt::StringLiterals;

namespace {

using Done = std::function<void(AgentResult<AgentResponse>)>;

// Builds a successful reply that lists just this one project. Open uses it both when the folder
// was already open and after it has been opened.
AgentResponse projectReply(AgentProject project) {
    AgentResponse response;
    response.ok = true;
    response.projects = std::vector{std::move(project)};
    return response;
}

// Turns the request's optional client name into a QString so the open confirmation can show which
// client asked. A missing name stays missing.
std::optional<QString> clientOf(const AgentRequest& request) {
    if (!request.client)
        return std::nullopt;
    return QString::fromStdString(*request.client);
}

} // namespace

void AgentController::perform(Action action, const AgentRequest& request, Done done,
                              std::shared_ptr<AgentPeer> peer) {
    // A plan that needed no work arrives as a ready response and is sent on unchanged.
    if (auto* response = std::get_if<AgentResponse>(&action)) {
        done(std::move(*response));
        return;
    }
    auto& operation = std::get<Operation>(action);
    if (auto* open = std::get_if<OpenOperation>(&operation)) {
        performOpen(std::move(*open), request, std::move(done), std::move(peer));
    } else if (auto* run = std::get_if<RunOperation>(&operation)) {
        performRun(std::move(*run), request, std::move(done), std::move(peer));
    } else if (auto* stop = std::get_if<StopOperation>(&operation)) {
        // The session is copied out first. Function arguments are evaluated in no fixed order, and
        // the lambda's capture moves *stop, which could leave stop->session empty before
        // stopAndWait receives it.
        auto session = stop->session;
        stopAndWait(session, [request, done = std::move(done), target = std::move(*stop)] {
            AgentResponse response;
            response.ok = true;
            // Once the run has stopped, the record shows its final state, with kStopOutputLines
            // lines of output unless the request asks for a different number.
            response.run =
                makeRunRecord(*target.workspace, target.script.name, target.session.get(),
                              request.lines.value_or(kStopOutputLines));
            done(std::move(response));
        });
    } else if (auto* wait = std::get_if<WaitOperation>(&operation)) {
        // The offset is where the output log ends when the wait command arrives, so the wait is
        // measured against output written after this point.
        const std::int64_t offset = wait->session->processOutputLog().endOffset();
        replyAfterWait(wait->workspace, wait->script.name, wait->session, request, offset,
                       kWaitCommandWaitSeconds, std::nullopt, std::move(done), std::move(peer));
    } else if (auto* input = std::get_if<InputOperation>(&operation)) {
        // Taken before typing, so that the run's echo of the text can match too.
        const std::int64_t offset = input->session->processOutputLog().endOffset();
        // sendInput returns a message only when it refuses the input. In that case the reply is
        // marked not ok, carries that text, and no wait starts.
        if (const auto refused = input->session->sendInput(input->data)) {
            AgentResponse response;
            response.ok = false;
            response.error = refused->toStdString();
            done(std::move(response));
            return;
        }
        replyAfterWait(input->workspace, input->script.name, input->session, request, offset,
                       kInputWaitSeconds, std::nullopt, std::move(done), std::move(peer));
    }
}

void AgentController::performOpen(OpenOperation operation, const AgentRequest& request, Done done,
                                  std::shared_ptr<AgentPeer> peer) {
    // An already open project needs no confirmation, so its snapshot goes back at once.
    if (auto open = workspaceForFolder(operation.folder)) {
        done(projectReply(snapshotWorkspace(*open)));
        return;
    }
    // Otherwise the user is asked first. No script is passed because the open isn't on behalf of
    // any script.
    openAfterAsking(
        operation.folder, operation.project, std::nullopt, request, std::move(peer),
        [this, done = std::move(done)](AgentResult<std::shared_ptr<ProjectWorkspace>> workspace) {
            if (!workspace) {
                done(unexpected(workspace.error()));
                return;
            }
            done(projectReply(snapshotWorkspace(**workspace)));
        });
}

void AgentController::openAfterAsking(
    const QString& folder, const PackageProject& project, std::optional<ProjectScript> script,
    const AgentRequest& request, std::shared_ptr<AgentPeer> peer,
    std::function<void(AgentResult<std::shared_ptr<ProjectWorkspace>>)> done) {
    // The name taken from the project's folder URL appears both in the question and in the error
    // sent back if the user declines.
    const QString name = projectNameOf(project.folderURL);
    const OpenConfirmation confirmation{folder, name, std::move(script), clientOf(request)};
    // afterAnswer runs after openAfterAsking has returned, so it captures folder, name and done by
    // value.
    auto afterAnswer = [this, folder, name, done = std::move(done)](bool agreed) {
        if (!agreed) {
            done(unexpected(AgentFailure(AgentError::openDeclined(name))));
            return;
        }
        // Agent control may have been turned off while the question was up.
        if (auto permitted = checkPermission(); !permitted) {
            done(unexpected(permitted.error()));
            return;
        }
        // Something else may have opened the folder while the question was up. The existing
        // workspace is reused rather than opening the folder a second time.
        if (auto open = workspaceForFolder(folder)) {
            done(open);
            return;
        }
        done(openFolder(folder));
    };
    confirmOpen(confirmation, std::move(afterAnswer), std::move(peer));
}

AgentResult<std::shared_ptr<ProjectWorkspace>> AgentController::openFolder(const QString& folder) {
    // An agent's project comes to the front only when it is the first one open.
    auto opened = model_.openProject(folder, model_.workspaces().isEmpty());
    // The model's own error is wrapped in an AgentFailure so it fits the agent result type.
    if (!opened)
        return unexpected(AgentFailure(opened.error()));
    return *opened;
}

void AgentController::performRun(RunOperation operation, const AgentRequest& request, Done done,
                                 std::shared_ptr<AgentPeer> peer) {
    // Planning sets open when the project was already open at planning time; in that case no
    // question is asked.
    if (operation.open) {
        runInWorkspace(operation.open, operation.script.name, request, std::move(done),
                       std::move(peer));
        return;
    }
    // The folder may have been opened between planning and now.
    if (auto open = workspaceForFolder(operation.folder)) {
        runInWorkspace(open, operation.script.name, request, std::move(done), std::move(peer));
        return;
    }
    const QString name = operation.script.name;
    // Planning sets project whenever it leaves open unset, so this dereference relies on that.
    // peer is copied here rather than moved because the lambda also captures it.
    openAfterAsking(operation.folder, *operation.project, operation.script, request, peer,
                    [this, name, request, done = std::move(done),
                     peer](AgentResult<std::shared_ptr<ProjectWorkspace>> workspace) {
                        if (!workspace) {
                            done(unexpected(workspace.error()));
                            return;
                        }
                        // The lambda isn't mutable, so done and peer are passed on as copies.
                        runInWorkspace(*workspace, name, request, done, peer);
                    });
}

void AgentController::runInWorkspace(std::shared_ptr<ProjectWorkspace> workspace,
                                     QString scriptName, const AgentRequest& request, Done done,
                                     std::shared_ptr<AgentPeer> peer) {
    // The script may have left package.json while the question was up.
    auto script = findScript(scriptName, *workspace, false);
    if (!script) {
        done(unexpected(script.error()));
        return;
    }
    // The run session is looked up by the name resolved from package.json, not by the name the
    // agent typed.
    auto session = workspace->session(script->name);
    // With no session or an inactive one, run and restart behave the same: start the script fresh.
    if (!session || !session->status().isActive()) {
        startAndWait(std::move(workspace), script->name, std::nullopt, request, std::move(done),
                     std::move(peer));
        return;
    }
    // A plain run of a script that is already active leaves it running. The reply adds a note and
    // uses offset 0, so the wait is measured from the start of the existing log.
    if (request.command != AgentRequest::Command::restart) {
        const std::string note =
            (u"“"_s + script->name +
             u"” was already running, so Ploverkit left it running. Restart it to start it again."_s)
                .toStdString();
        replyAfterWait(workspace, script->name, session, request, 0, kRunWaitSeconds, note,
                       std::move(done), std::move(peer));
        return;
    }
    // For a restart, the script is stopped and then started again. The lambda is mutable so the
    // captured workspace, done and peer can be moved into startAndWait.
    stopAndWait(session, [this, workspace, name = script->name, request, done = std::move(done),
                          peer = std::move(peer)]() mutable {
        if (auto permitted = checkPermission(); !permitted) {
            done(unexpected(permitted.error()));
            return;
        }
        // The workspace may have been closed while the stop was in progress, so it must still be
        // in the model before a new run starts.
        if (!model_.workspaces().contains(workspace)) {
            done(unexpected(AgentFailure(AgentError::notOpen(workspace->folderURL()))));
            return;
        }
        startAndWait(std::move(workspace), name, std::nullopt, request, std::move(done),
                     std::move(peer));
    });
}

void AgentController::startAndWait(std::shared_ptr<ProjectWorkspace> workspace, QString scriptName,
                                   std::optional<std::string> note, const AgentRequest& request,
                                   Done done, std::shared_ptr<AgentPeer> peer) {
    // The script is looked up again because startAndWait can be reached after asynchronous steps.
    // Only package.json entries count here, not past runs.
    auto script = findScript(scriptName, *workspace, false);
    if (!script) {
        done(unexpected(script.error()));
        return;
    }
    auto started = workspace->startScript(*script, false);
    if (!started) {
        done(unexpected(AgentFailure(started.error())));
        return;
    }
    // Offset 0 because a run that has just started has no earlier output to skip.
    replyAfterWait(std::move(workspace), script->name, started.value(), request, 0, kRunWaitSeconds,
                   std::move(note), std::move(done), std::move(peer));
}

void AgentController::replyAfterWait(std::shared_ptr<ProjectWorkspace> workspace,
                                     const QString& scriptName,
                                     std::shared_ptr<ScriptRunSession> session,
                                     const AgentRequest& request, std::int64_t outputOffset,
                                     double defaultWaitSeconds, std::optional<std::string> note,
                                     Done done, std::shared_ptr<AgentPeer> peer) {
    // finish holds shared pointers to the workspace and session so both outlive the wait. The line
    // count defaults to kDefaultOutputLines.
    auto finish = [workspace, scriptName, session,
                   lines = request.lines.value_or(kDefaultOutputLines), note = std::move(note),
                   done = std::move(done)](WaitOutcome outcome) {
        AgentResponse response;
        response.ok = true;
        std::optional<double> waited;
        // Waited seconds are reported, rounded by roundedToTenths, only when the outcome has a
        // result.
        if (outcome.result)
            waited = roundedToTenths(outcome.seconds);
        response.run =
            makeRunRecord(*workspace, scriptName, session.get(), lines, outcome.result, waited);
        response.note = note;
        done(std::move(response));
    };
    // Each caller passes its own default wait: kWaitCommandWaitSeconds for wait, kInputWaitSeconds
    // for input, and kRunWaitSeconds for run and restart.
    waitForRun(session, workspace, request, outputOffset, defaultWaitSeconds, std::move(finish),
               std::move(peer));
}

} // namespace ploverkit
