/*
 * Decides whether a command-line request may make Ploverkit ask in its window about opening a
 * project, and words the notes shown for that. The caller sends statusOfProject's request first,
 * then passes its answer with the original request to projectToAskAbout. A name coming back means
 * openQuestionNote is printed, and unansweredOpenQuestion words the failure if no answer comes.
 */
#include "Ploverkit/agent/cli/OpenQuestionNote.h"

#include "Ploverkit/agent/transport/AgentLaunchingSend.h"

#include <algorithm>

namespace ploverkit {

// Copies only the project, so the answer should list just that one folder.
AgentRequest statusOfProject(const AgentRequest& request) {
    AgentRequest status;
    status.command = AgentRequest::Command::status;
    status.project = request.project;
    return status;
}

std::optional<std::string> projectToAskAbout(const AgentRequest& request,
                                             const AgentResponse& status) {
    // Without a project the request means the one in front, which is open.
    if (!startsApplication(request.command) || !request.project || request.project->empty())
        return std::nullopt;
    // A failed status, or one listing anything but exactly one project, can't say which project
    // would be asked about.
    if (!status.ok || !status.projects || status.projects->size() != 1)
        return std::nullopt;
    const AgentProject& project = status.projects->front();
    if (project.isOpen)
        return std::nullopt;
    // open names no script, so only run and restart are checked; run of "dev" in a closed project
    // listing only "build" gives none.
    if (request.command != AgentRequest::Command::open) {
        // A script that the project doesn't list is refused before anything is asked.
        const bool listed =
            std::any_of(project.scripts.begin(), project.scripts.end(),
                        [&](const AgentScript& script) { return script.name == request.script; });
        if (!listed)
            return std::nullopt;
    }
    return project.name;
}

std::string openQuestionNote(std::string_view projectName) {
    return "Ploverkit may be asking in its window whether to open “" + std::string(projectName) +
           "”. Answer there to go on.";
}

std::string unansweredOpenQuestion(std::string_view projectName) {
    return "The question in Ploverkit’s window about opening “" + std::string(projectName) +
           "” went unanswered.";
}

} // namespace ploverkit
