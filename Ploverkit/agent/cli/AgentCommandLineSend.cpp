// Sending a request, and starting the application when a command needs it running.
#include "Ploverkit/agent/cli/AgentCommandLine.h"
#include "Ploverkit/agent/transport/AgentSocketTransport.h"
#include "Ploverkit/agent/transport/DetachedProcess.h"

#include <chrono>
#include <thread>

namespace ploverkit::AgentCommandLine {

namespace {

// With 200 ms between probes, the 20 s deadline allows roughly 100 connection attempts.
constexpr auto launchDeadline = std::chrono::seconds(20);
constexpr auto launchProbeInterval = std::chrono::milliseconds(200);

bool startsApplication(AgentRequest::Command command) {
    return command == AgentRequest::Command::run || command == AgentRequest::Command::restart ||
           command == AgentRequest::Command::open;
}

} // namespace

Expected<AgentResponse, AgentExchangeError> sendLaunchingIfNeeded(const AgentRequest& request) {
    return sendLaunchingIfNeeded(request, launchApp);
}

Expected<AgentResponse, AgentExchangeError> sendLaunchingIfNeeded(const AgentRequest& request,
                                                                  const Launcher& launch) {
    // Only a notRunning failure of run, restart or open leads to a launch. Every other failure,
    // and every other command, returns the first answer as it is.
    auto answer = sendAgentRequest(request, agentSocketPath());
    if (answer || !startsApplication(request.command))
        return answer;
    const AgentSocketError* failure = answer.error().socketError();
    if (!failure || failure->kind != AgentSocketError::Kind::notRunning)
        return answer;
    if (auto launched = launch(); !launched)
        return unexpected(AgentExchangeError{launched.error()});
    // The request is sent once more after a successful launch, and any failure of that second send
    // is returned.
    return sendAgentRequest(request, agentSocketPath());
}

Expected<void, AgentSocketError> launchApp() {
    // The application is this very executable started without arguments; it inherits the
    // environment, PLOVERKIT_AGENT_SOCKET included, so it listens where we will look.
    if (auto started = startDetachedProcess({ownExecutablePath()}); !started)
        return started;

    const auto deadline = std::chrono::steady_clock::now() + launchDeadline;
    // The socket is probed before each sleep, so a connection made just after the start is noticed
    // at once. The last sleep can pass the deadline by up to one interval.
    while (std::chrono::steady_clock::now() < deadline) {
        if (connectAgentSocket(agentSocketPath()))
            return {};
        std::this_thread::sleep_for(launchProbeInterval);
    }
    return unexpected(AgentSocketError::of(AgentSocketError::Kind::notRunning));
}

} // namespace ploverkit::AgentCommandLine
