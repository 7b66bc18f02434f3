// Sending a request, and starting the application when a command needs it running.
#include "Ploverkit/agent/transport/AgentLaunchingSend.h"

#include "Ploverkit/agent/transport/AgentSocketTransport.h"
#include "Ploverkit/agent/transport/DetachedProcess.h"
#include "Ploverkit/agent/transport/DisplayCheck.h"
#include "Ploverkit/agent/transport/StartPipe.h"
#include "Ploverkit/base/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace ploverkit {

namespace {

constexpr auto launchDeadline = std::chrono::seconds(20);
constexpr auto launchProbeInterval = std::chrono::milliseconds(200);

// Waits up to `interval` for the far end of `lifeline` to close; true once it has. What the
// application wrote into it meanwhile (why it couldn't accept agents) goes to `reason`.
bool hasEnded(int lifeline, std::chrono::milliseconds interval, std::string& reason) {
    pollfd watched{lifeline, POLLIN, 0};
    const int ready = ::poll(&watched, 1, static_cast<int>(interval.count()));
    if (ready <= 0)
        return false;
    char chunk[512];
    const ssize_t got = ::read(lifeline, chunk, sizeof chunk);
    if (got > 0 && reason.size() < kStartPipeReasonLimit)
        reason.append(
            chunk, std::min(static_cast<std::size_t>(got), kStartPipeReasonLimit - reason.size()));
    return got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN);
}

} // namespace

bool startsApplication(AgentRequest::Command command) {
    return command == AgentRequest::Command::run || command == AgentRequest::Command::restart ||
           command == AgentRequest::Command::open;
}

Expected<AgentResponse, AgentExchangeError> sendLaunching(const AgentRequest& request,
                                                          const AppLauncher& launch) {
    auto answer = sendAgentRequest(request, agentSocketPath());
    if (answer)
        return answer;
    const AgentSocketError* failure = answer.error().socketError();
    if (!failure || failure->kind != AgentSocketError::Kind::notRunning)
        return answer;
    if (auto launched = launch(); !launched)
        return unexpected(AgentExchangeError{launched.error()});
    return sendAgentRequest(request, agentSocketPath());
}

Expected<AgentResponse, AgentExchangeError> sendLaunchingIfNeeded(const AgentRequest& request) {
    return sendLaunchingIfNeeded(request, launchApp);
}

Expected<AgentResponse, AgentExchangeError> sendLaunchingIfNeeded(const AgentRequest& request,
                                                                  const AppLauncher& launch) {
    if (!startsApplication(request.command))
        return sendAgentRequest(request, agentSocketPath());
    return sendLaunching(request, launch);
}

Expected<void, AgentSocketError> launchApp() {
    // The application holds the write end of this pipe for its whole life, so the end of
    // file on the read end tells that the copy started here has ended.
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return unexpected(AgentSocketError::systemCall("pipe", errno));
    const UniqueFd lifeline(ends[0]);
    UniqueFd heldByApplication(ends[1]);

    // The application is this very executable started without arguments; it inherits the
    // environment, PLOVERKIT_AGENT_SOCKET included, so it listens where we will look.
    if (auto started = startDetachedProcess({ownExecutablePath()}, heldByApplication.get());
        !started)
        return started;
    heldByApplication.reset();

    const auto deadline = std::chrono::steady_clock::now() + launchDeadline;
    std::string reason;
    for (;;) {
        if (connectAgentSocket(agentSocketPath()))
            return {};
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        if (hasEnded(lifeline.get(), launchProbeInterval, reason)) {
            // It may have handed over to a copy that was starting at the same time.
            if (connectAgentSocket(agentSocketPath()))
                return {};
            // It could not accept agents and said why; it has left, so none piles up.
            if (!reason.empty())
                return unexpected(AgentSocketError::cannotAcceptAgentsBecause(std::move(reason)));
            // Its reason is the whole answer: saying that a run starts it would be untrue.
            return unexpected(AgentSocketError::of(AgentSocketError::Kind::endedAtStart));
        }
    }
    return unexpected(AgentSocketError::of(AgentSocketError::Kind::notRunning));
}

std::string sendFailureMessage(const AgentExchangeError& error, AgentRequest::Command command) {
    return sendFailureMessage(error, command, !missingDisplayMessage().has_value());
}

std::string sendFailureMessage(const AgentExchangeError& error, AgentRequest::Command command,
                               bool canStartApplication) {
    const AgentSocketError* socket = error.socketError();
    if (!socket || socket->kind != AgentSocketError::Kind::notRunning)
        return error.message();
    const std::string notRunning = command == AgentRequest::Command::status
                                       ? "Ploverkit isn’t running, so nothing is running in it."
                                       : "Ploverkit isn’t running.";
    // A run started here would end at once for want of a display: only the user can start it.
    if (!canStartApplication)
        return notRunning + " Open Ploverkit on the desktop first: it can’t be started from "
                            "here, where there’s no display.";
    return notRunning + " Running a script starts it.";
}

} // namespace ploverkit
