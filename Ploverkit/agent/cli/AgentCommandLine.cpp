#include "Ploverkit/agent/cli/AgentCommandLine.h"

#include "Ploverkit/agent/cli/AgentUsageText.h"
#include "Ploverkit/agent/mcp/AgentMCPStdio.h"
#include "Ploverkit/agent/transport/AgentLaunchingSend.h"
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

    AgentResponse answer;
    if (auto sent = sendLaunchingIfNeeded(request)) {
        answer = std::move(sent).value();
    } else {
        answer.ok = false;
        answer.error = sendFailureMessage(sent.error(), request.command);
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
