/*
 * Checks the process-wide agent server started through startAgentServer and startAgentServerAt.
 * Inside a test host, the factory is never called and no socket appears, even with
 * PLOVERKIT_AGENT_SOCKET set. A second start at the same path does not call the factory again, and
 * stopping clears runningAgentServer and removes the socket file. When another AgentSocketServer
 * already holds the path, the start logs one line through Qt's message handler and leaves no
 * server running.
 */
#include "AgentServerTestSupport.h"
#include "Ploverkit/agent/server/AgentServerStartup.h"

#include <QtGlobal>
#include <gtest/gtest.h>

using namespace ploverkit;
using namespace ploverkit::test;

namespace {

// Filled by recordLog while it is installed, and cleared before each capture.
std::vector<std::string> loggedLines;

void recordLog(QtMsgType, const QMessageLogContext&, const QString& message) {
    loggedLines.push_back(message.toStdString());
}

// This handler never answers, which is enough where no request is sent.
AgentRequestHandler silentHandler() {
    return [](const AgentRequest&, AgentResponder) {};
}

} // namespace

TEST(AgentServerStartup, DoesNothingInsideATestHost) {
    TemporaryFolder folder;
    const std::string path = folder.path() + "/agent.sock";
    ::setenv("PLOVERKIT_AGENT_SOCKET", path.c_str(), 1);
    bool madeHandler = false;
    startAgentServer([&] {
        madeHandler = true;
        return silentHandler();
    });
    ::unsetenv("PLOVERKIT_AGENT_SOCKET");
    EXPECT_FALSE(madeHandler);
    EXPECT_EQ(runningAgentServer(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(AgentServerStartup, StartsOnceAndLogsAFailure) {
    TemporaryFolder folder;
    const std::string path = folder.path() + "/agent.sock";
    int handlersMade = 0;
    auto factory = [&] {
        ++handlersMade;
        return silentHandler();
    };
    startAgentServerAt(path, factory);
    ASSERT_NE(runningAgentServer(), nullptr);
    startAgentServerAt(path, factory);
    EXPECT_EQ(handlersMade, 1);

    stopAgentServer();
    EXPECT_EQ(runningAgentServer(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(path));

    // A start that fails is logged, and the application goes on without a server.

    AgentSocketServer other(path, silentHandler());
    ASSERT_TRUE(other.start());
    loggedLines.clear();
    // qInstallMessageHandler returns the handler it replaced, which is put back right after the
    // start so only that call's messages are captured.
    const auto previous = qInstallMessageHandler(recordLog);
    startAgentServerAt(path, factory);
    qInstallMessageHandler(previous);
    EXPECT_EQ(runningAgentServer(), nullptr);
    ASSERT_EQ(loggedLines.size(), 1u);
    EXPECT_EQ(loggedLines[0], "Ploverkit isn’t accepting agents: Another copy of Ploverkit is "
                              "already accepting agents.");
}
