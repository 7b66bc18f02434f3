#include "Ploverkit/agent/cli/AgentCommandLine.h"

#include "Ploverkit/agent/cli/AgentUsageText.h"
#include "Ploverkit/agent/cli/OpenQuestionNote.h"
#include "Ploverkit/agent/mcp/AgentMCPStdio.h"
#include "Ploverkit/agent/transport/AgentLaunchingSend.h"
#include "Ploverkit/agent/transport/AgentSocketTransport.h"
#include "Ploverkit/agent/wire/AgentJSON.h"
#include "Ploverkit/agent/wire/AgentResponseText.h"
#include "Ploverkit/agent/wire/ProductInfo.h"
#include "Ploverkit/agent/wire/VisibleControls.h"
#include "Ploverkit/base/FolderIdentity.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace ploverkit {

namespace AgentCommandLine {

namespace {

void printToStandardOutput(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Tells the terminal at once when `request` may have Ploverkit ask in its window, as the
// application's status of the project says, and gives the project's name then. Starts the
// application first as the request would, and fails only with that start's failure.
Expected<std::optional<std::string>, AgentExchangeError>
noteQuestionToCome(const AgentRequest& request) {
    // Any other failure of the status request only leaves the note out: the request itself
    // then tells what is wrong.
    std::optional<AgentSocketError> startFailure;
    const auto status = sendLaunching(statusOfProject(request), [&] {
        auto launched = launchApp();
        if (!launched)
            startFailure = launched.error();
        return launched;
    });
    if (startFailure)
        return unexpected(AgentExchangeError{*startFailure});
    std::optional<std::string> project;
    if (status)
        project = projectToAskAbout(request, *status);
    if (project)
        printToStandardError(withVisibleControls(openQuestionNote(*project), VisibleText::name));
    return project;
}

} // namespace

const std::set<std::string, std::less<>>& commandWords() {
    static const std::set<std::string, std::less<>> words = [] {
        std::set<std::string, std::less<>> built;
        for (const auto command : allAgentCommands)
            built.emplace(agentCommandWord(command));
        for (const char* word : {"mcp", "help", "--help", "-h", "version", "--version"})
            built.emplace(word);
        return built;
    }();
    return words;
}

std::optional<int> runIfRequested(const std::vector<std::string>& arguments) {
    if (arguments.size() < 2 || !commandWords().contains(arguments[1]))
        return std::nullopt;
    return run(std::vector<std::string>(arguments.begin() + 1, arguments.end()));
}

std::optional<int> runIfRequested(int argc, const char* const* argv) {
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i)
        arguments.emplace_back(argv[i] ? argv[i] : "");
    return runIfRequested(arguments);
}

int run(const std::vector<std::string>& words) {
    const std::string first = words.empty() ? std::string() : words.front();
    if (first == "help" || first == "--help" || first == "-h") {
        printToStandardOutput(agentUsageText());
        return 0;
    }
    if (first == "version" || first == "--version") {
        printToStandardOutput("Ploverkit " + appVersionString());
        return 0;
    }
    if (first == "mcp")
        return runMCPServerOnStandardStreams();

    auto invocation = parse(words, ploverkit::currentFolder());
    if (!invocation && !invocation.error().isAboutUsage) {
        printToStandardError(withVisibleControls(invocation.error().message));
        return 1;
    }
    if (!invocation) {
        printToStandardError(withVisibleControls(invocation.error().message, VisibleText::name) +
                             "\nRun “ploverkit help” for usage.");
        return 2;
    }
    const AgentRequest& request = invocation->request;

    std::optional<std::string> askedAbout;
    const auto sent = [&]() -> Expected<AgentResponse, AgentExchangeError> {
        if (startsApplication(request.command) && ::isatty(STDERR_FILENO)) {
            auto noted = noteQuestionToCome(request);
            if (!noted)
                return unexpected(noted.error());
            askedAbout = *noted;
        }
        return sendLaunchingIfNeeded(request);
    }();

    AgentResponse answer;
    if (sent) {
        answer = *sent;
    } else {
        answer.ok = false;
        answer.error = sendFailureMessage(sent.error(), request.command);
        // The wait ran out on the question, not on the application. JSON keeps the
        // transport's words for the programs that read them.
        const AgentSocketError* socket = sent.error().socketError();
        if (askedAbout && !invocation->json && socket &&
            socket->kind == AgentSocketError::Kind::timedOut)
            answer.error = unansweredOpenQuestion(*askedAbout);
    }

    if (invocation->json) {
        // An answer that cannot be written as JSON prints nothing; its status still tells.
        if (auto encoded = sharedAgentEncoder().encode(answer))
            printToStandardOutput(*encoded);
    } else if (answer.ok) {
        printToStandardOutput(withVisibleControls(describeResponse(answer)));
    } else {
        printToStandardError(withVisibleControls(describeResponse(answer)));
    }
    return exitStatus(answer);
}

void printToStandardError(std::string_view text) {
    std::string line(text);
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

int exitStatus(const AgentResponse& response) {
    if (!response.ok)
        return 1;
    if (response.run && response.run->waitResult == AgentRun::WaitResult::exited &&
        response.run->status == "failed")
        return 1;
    return 0;
}

} // namespace AgentCommandLine

} // namespace ploverkit
