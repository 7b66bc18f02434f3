// What changes while a request waits on the person's answer or on a restart's stop: the
// agent hanging up, agent control turned off, the script leaving package.json, the project
// closing. Through the socket, with real runs.
#include "AgentControllerTestSupport.h"
#include "Ploverkit/model/AgentPermission.h"
#include "Ploverkit/runs/session/ScriptRunSession.h"

#include <cstdio>

using namespace ploverkit;
using namespace ploverkit::test;
using Command = AgentRequest::Command;

namespace {

const QByteArray kWithoutOkOrStubborn = R"({
  "scripts": { "long": "echo started; sleep 30" },
  "packageManager": "npm@10.0.0"
}
)";

// Sends a request on a connection of its own and keeps the connection open until the test
// closes it, as an agent that gives up would.
UniqueFd sendAndKeepOpen(const std::string& socketPath, const AgentRequest& request) {
    auto connection = connectAgentSocket(socketPath);
    EXPECT_TRUE(connection);
    if (!connection)
        return UniqueFd();
    auto line = sharedAgentEncoder().encode(request);
    EXPECT_TRUE(line);
    line->push_back('\n');
    EXPECT_TRUE(writeAll(*line, connection->get()));
    return std::move(connection).value();
}

} // namespace

TEST_F(AgentControllerTest, AQuestionWhoseAgentsHungUpIsWithdrawnAndRunsNothing) {
    const QString folder = project("web");
    answerDelayMs_ = -1;
    UniqueFd gone = sendAndKeepOpen(socketPath(), request(Command::run, folder, "ok"));
    ASSERT_TRUE(waitUntil([&] { return confirmations_.size() == 1; }));
    gone.reset();
    ASSERT_TRUE(waitUntil([&] { return withdrawals_ == 1; }, 5000));
    EXPECT_TRUE(controller_->pendingOpenPromptFolders().isEmpty());
    // An answer given to the withdrawn question counts for nothing.
    heldAnswers_[0](true);
    drainMainQueue();
    EXPECT_TRUE(model_->workspaces().isEmpty());

    // Of two agents on one question, the one that leaves runs nothing; the question stays
    // for the other, whose answer still counts.
    UniqueFd leaving = sendAndKeepOpen(socketPath(), request(Command::run, folder, "ok"));
    ASSERT_TRUE(waitUntil([&] { return confirmations_.size() == 2; }));
    auto staying = sendLater(request(Command::open, folder));
    ASSERT_TRUE(waitUntil([&] { return controller_->requestsWaitingOnOpenPrompts() == 2; }));
    EXPECT_EQ(presentations_, 1) << "the joining request didn't bring the question into sight";
    leaving.reset();
    ASSERT_TRUE(waitUntil([&] { return controller_->requestsWaitingOnOpenPrompts() == 1; }, 5000));
    EXPECT_EQ(withdrawals_, 1);
    heldAnswers_[1](true);
    const auto opened = awaitOnMainThread(staying);
    ASSERT_TRUE(opened.ok) << opened.error.value_or("");
    ASSERT_EQ(model_->workspaces().size(), 1);
    drainMainQueue();
    EXPECT_FALSE(model_->workspaces().front()->session("ok"));
}

TEST_F(AgentControllerTest, AfterTheQuestionPermissionAndScriptAreCheckedAgain) {
    const QString folder = project("web");
    answerDelayMs_ = -1;

    // Agent control turned off while the question was up: nothing opens.
    auto refused = sendLater(request(Command::run, folder, "ok"));
    ASSERT_TRUE(waitUntil([&] { return heldAnswers_.size() == 1; }));
    model_->setAgentPermission(AgentPermission::denied);
    heldAnswers_[0](true);
    const auto notAllowed = awaitOnMainThread(refused);
    EXPECT_FALSE(notAllowed.ok);
    EXPECT_EQ(notAllowed.error, AgentError::notAllowed().message());
    EXPECT_TRUE(model_->workspaces().isEmpty());

    // The script left package.json while the question was up: the project opens, nothing runs.
    model_->setAgentPermission(AgentPermission::allowed);
    auto removed = sendLater(request(Command::run, folder, "ok"));
    ASSERT_TRUE(waitUntil([&] { return heldAnswers_.size() == 2; }));
    writeFile(folder + "/package.json", kWithoutOkOrStubborn);
    heldAnswers_[1](true);
    const auto unknown = awaitOnMainThread(removed);
    EXPECT_FALSE(unknown.ok);
    EXPECT_EQ(unknown.error, "web has no script named “ok”. Its scripts are: long.");
    ASSERT_EQ(model_->workspaces().size(), 1);
    EXPECT_TRUE(model_->workspaces().front()->sessions().empty());
}

TEST_F(AgentControllerTest, AfterARestartsStopTheRequestIsCheckedAgain) {
    const QString folder = project("web");
    struct Case {
        const char* what;
        std::function<void(std::shared_ptr<ProjectWorkspace>&)> meanwhile;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"agent control off", [&](auto&) { model_->setAgentPermission(AgentPermission::denied); },
         AgentError::notAllowed().message()},
        {"project closed",
         [&](auto& workspace) {
             model_->removeWorkspaces({workspace});
             workspace.reset();
         },
         folder.toStdString() + " isn’t open in Ploverkit. Running one of its scripts asks to "
                                "open it."},
        {"script removed",
         [&](auto& workspace) {
             // Saved as editors save, by a rename, which the folder watcher sees; it
             // reloads the project well within the stop's 1.5 s.
             writeFile(folder + "/package.json.new", kWithoutOkOrStubborn);
             ::rename(QFile::encodeName(folder + "/package.json.new").constData(),
                      QFile::encodeName(folder + "/package.json").constData());
             ASSERT_TRUE(waitUntil([&] { return workspace->project().scripts.size() == 1; }, 1000));
         },
         "web has no script named “stubborn”. Its scripts are: long."},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        model_->setAgentPermission(AgentPermission::allowed);
        writeFile(folder + "/package.json", kScriptsProject);
        auto workspace = openProject(folder);
        ASSERT_TRUE(workspace);
        AgentRequest run = request(Command::run, folder, "stubborn");
        run.waitSeconds = 5;
        run.until = "started";
        ASSERT_TRUE(send(run).ok);
        auto oldRun = workspace->session("stubborn");

        // The run ignores the interrupt, so its stop takes the 1.5 s until the terminate.
        auto restarting = sendLater(request(Command::restart, folder, "stubborn"));
        ASSERT_TRUE(waitUntil([&] { return oldRun->status() == RunStatus::stopping(); }));
        testCase.meanwhile(workspace);
        const auto response = awaitOnMainThread(restarting);
        EXPECT_FALSE(response.ok);
        EXPECT_EQ(response.error, testCase.error);
        EXPECT_FALSE(oldRun->status().isActive());
        if (workspace) {
            EXPECT_EQ(workspace->session("stubborn"), oldRun) << "a new run started";
        }
        model_->removeWorkspaces(model_->workspaces());
    }
}

TEST_F(AgentControllerTest, AWaitWhoseAgentHungUpEndsAndGivesItsConnectionBack) {
    const QString folder = project("web");
    ASSERT_TRUE(openProject(folder));
    // Sockets only: the running script's polls open and close files meanwhile. A request's
    // connection closes on the server's side after its answer has arrived, so each round
    // waits for the count of no connection first.
    const int socketsIdle = openSocketCount();
    AgentRequest start = request(Command::run, folder, "long");
    start.until = "started";
    const auto started = send(start);
    ASSERT_TRUE(started.ok) << started.error.value_or("");

    // A long wait on the running script, by `wait` and by `run` of a script that already
    // runs. Each agent gives up long before the wait is over.
    for (const Command command : {Command::wait, Command::run}) {
        SCOPED_TRACE(command == Command::wait ? "wait" : "run");
        ASSERT_TRUE(waitUntil([&] { return openSocketCount() == socketsIdle; }));
        AgentRequest longWait = request(command, folder, "long");
        longWait.waitSeconds = 600;
        const int takenBefore = taken(command);
        UniqueFd gone = sendAndKeepOpen(socketPath(), longWait);
        // Both ends of the connection are open while the wait goes on.
        ASSERT_TRUE(waitUntil([&] { return openSocketCount() == socketsIdle + 2; }));
        ASSERT_TRUE(waitUntilTaken(command, takenBefore + 1));
        EXPECT_EQ(openSocketCount(), socketsIdle + 2);
        gone.reset();
        EXPECT_TRUE(waitUntil([&] { return openSocketCount() == socketsIdle; }))
            << "the server still holds the connection of an agent that has gone";
    }
    // The run itself goes on.
    EXPECT_TRUE(model_->workspaces().front()->session("long")->status().isActive());
}
