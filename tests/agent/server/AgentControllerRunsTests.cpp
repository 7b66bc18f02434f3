// Running, waiting on, typing into, restarting and stopping real runs through the socket.
#include "AgentControllerTestSupport.h"
#include "Ploverkit/runs/session/ScriptRunSession.h"

using namespace ploverkit;
using namespace ploverkit::test;
using Command = AgentRequest::Command;
using WaitResult = AgentRun::WaitResult;

namespace {

// Returns a copy of the request with its wait length set. A wait of 0 gives the run's state at
// once, with no waitResult or waitedSeconds, and a few seconds bounds a wait.
AgentRequest withWait(AgentRequest request, double seconds) {
    request.waitSeconds = seconds;
    return request;
}

} // namespace

// The project is not opened first, so the run goes through the fixture's confirmOpening hook,
// which by default agrees after 0 ms. The client name given here is passed into that question. The
// later "fail" run asks nothing more because the workspace is open by then, so confirmations_
// stays at one.
TEST_F(AgentControllerTest, RunOfAClosedProjectAsksThenRunsToTheEnd) {
    const QString folder = project("web");
    AgentRequest run = request(Command::run, folder, "ok");
    run.client = "codex";
    const auto response = send(run);
    ASSERT_TRUE(response.ok) << response.error.value_or("");
    ASSERT_EQ(confirmations_.size(), 1u);
    EXPECT_EQ(confirmations_[0].script, (ProjectScript{"ok", "echo hello"}));
    EXPECT_EQ(confirmations_[0].client, "codex");
    ASSERT_EQ(model_->workspaces().size(), 1);
    EXPECT_EQ(model_->activeWorkspaceID(), folder);

    const AgentRun& record = *response.run;
    EXPECT_EQ(record.project, "web");
    EXPECT_EQ(record.projectPath, folder.toStdString());
    EXPECT_EQ(record.script, "ok");
    EXPECT_EQ(record.status, "succeeded");
    EXPECT_EQ(record.exitCode, 0);
    EXPECT_EQ(record.waitResult, WaitResult::exited);
    EXPECT_EQ(record.output, "$ npm run ok\nhello");
    EXPECT_TRUE(record.startedAt && record.endedAt);
    ASSERT_TRUE(record.waitedSeconds);
    // No waitSeconds was given, so the controller's default wait applies. An "echo hello" run ends
    // far inside 10 s.
    EXPECT_LT(*record.waitedSeconds, 10);
    EXPECT_FALSE(response.note);

    const auto failed = send(request(Command::run, folder, "fail"));
    ASSERT_TRUE(failed.ok);
    EXPECT_EQ(failed.run->status, "failed");
    // "fail" is "echo failing; exit 3", so the exit code 3 reaches the record and the status
    // becomes failed.
    EXPECT_EQ(failed.run->exitCode, 3);
    EXPECT_EQ(failed.run->waitResult, WaitResult::exited);
    EXPECT_EQ(confirmations_.size(), 1u);

    // Output with no lines leaves the text out; the listing shows the last runs.
    AgentRequest output = request(Command::output, folder, "ok");
    output.lines = 0;
    EXPECT_FALSE(send(output).run->output);
    // A status with no project lists the open projects. Here scripts[0] and scripts[1] line up
    // with "ok" and "fail" as package.json declares them.
    const auto status = send(request(Command::status));
    ASSERT_EQ(status.projects->size(), 1u);
    EXPECT_EQ(status.projects->front().scripts[0].status, "succeeded");
    EXPECT_EQ(status.projects->front().scripts[1].exitCode, 3);
}

// openProject opens the folder directly, so no confirmation is asked. "ask" prints a prompt and
// blocks on read, so the wait ends with needsInput while the process is still running.
TEST_F(AgentControllerTest, APromptingRunWaitsForInputAndTypingAnswersIt) {
    const QString folder = project("web");
    openProject(folder);
    const auto asked = send(request(Command::run, folder, "ask"));
    ASSERT_TRUE(asked.ok) << asked.error.value_or("");
    EXPECT_EQ(asked.run->waitResult, WaitResult::needsInput);
    EXPECT_TRUE(asked.run->needsInput);
    EXPECT_EQ(asked.run->status, "running");

    AgentRequest typing = request(Command::input, folder, "ask");
    typing.text = "y";
    // The text and the keys are combined into one input: "y", then ENTER as a carriage return. The
    // shell's read takes "y", and the script echoes got-y and exits.
    typing.keys = std::vector<std::string>{"ENTER"};
    const auto answered = send(typing);
    ASSERT_TRUE(answered.ok) << answered.error.value_or("");
    EXPECT_EQ(answered.run->waitResult, WaitResult::exited);
    EXPECT_EQ(answered.run->status, "succeeded");
    EXPECT_NE(answered.run->output->find("got-y"), std::string::npos);

    // By now the run has exited, so the same input is refused with the notRunning error instead of
    // being typed.
    const auto late = send(typing);
    EXPECT_FALSE(late.ok);
    EXPECT_EQ(late.error, "“ask” isn’t running.");
}

// "slowready" sleeps 1 s, echoes "ready", then sleeps 30 s. until "READY" still matches the
// lowercase "ready", so the match ignores case. The 0.8 s lower bound reflects the 1 s sleep
// before the line.
TEST_F(AgentControllerTest, UntilMatchesLaterOutputAndShortWaitsEndEarly) {
    const QString folder = project("web");
    openProject(folder);
    AgentRequest run = request(Command::run, folder, "slowready");
    run.until = "READY";
    const auto matched = send(run);
    ASSERT_TRUE(matched.ok) << matched.error.value_or("");
    EXPECT_EQ(matched.run->waitResult, WaitResult::matched);
    EXPECT_EQ(matched.run->status, "running");
    EXPECT_GE(*matched.run->waitedSeconds, 0.8);
    EXPECT_LT(*matched.run->waitedSeconds, 8);

    // A wait matches only what comes after it began.
    AgentRequest wait = withWait(request(Command::wait, folder, "slowready"), 1);
    wait.until = "ready";
    // "ready" is already in the output, but this wait began after it was printed. The process is
    // silent for 30 s, so the wait runs out its 1 s.
    const auto timedOut = send(wait);
    EXPECT_EQ(timedOut.run->waitResult, WaitResult::timedOut);
    EXPECT_GE(*timedOut.run->waitedSeconds, 1.0);

    const auto now = send(withWait(request(Command::wait, folder, "slowready"), 0));
    ASSERT_TRUE(now.ok);
    EXPECT_FALSE(now.run->waitResult);
    EXPECT_FALSE(now.run->waitedSeconds);

    // "long" has never been started in this project. The answer is still ok, with a note, an idle
    // status and no output, not an error.
    const auto never = send(request(Command::wait, folder, "long"));
    EXPECT_TRUE(never.ok);
    EXPECT_EQ(never.note, "“long” hasn’t run since Ploverkit opened this project.");
    EXPECT_EQ(never.run->status, "idle");
    EXPECT_FALSE(never.run->output);
}

TEST_F(AgentControllerTest, RunAgainLeavesTheRunAndRestartStartsANewOne) {
    const QString folder = project("web");
    auto workspace = openProject(folder);
    const auto first = send(withWait(request(Command::run, folder, "long"), 0));
    ASSERT_TRUE(first.ok) << first.error.value_or("");
    auto firstSession = workspace->session("long");

    // A second run while "long" is running does not restart it. The same startedAt and the same
    // session object come back.
    AgentRequest again = withWait(request(Command::run, folder, "long"), 0.5);
    again.until = "started";
    const auto second = send(again);
    ASSERT_TRUE(second.ok);
    EXPECT_EQ(second.note, "“long” was already running, so Ploverkit left it running. Restart "
                           "it to start it again.");
    EXPECT_EQ(second.run->startedAt, first.run->startedAt);
    // An already-running run is searched from its first output.
    EXPECT_EQ(second.run->waitResult, WaitResult::matched);
    EXPECT_EQ(workspace->session("long"), firstSession);

    // The wire's times are whole seconds: a restart is told apart once the clock has left
    // the second the first run started in.
    ASSERT_TRUE(waitUntil([&] {
        return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()) >
               *first.run->startedAt;
    }));
    const auto restarted = send(withWait(request(Command::restart, folder, "long"), 0));
    ASSERT_TRUE(restarted.ok) << restarted.error.value_or("");
    EXPECT_FALSE(restarted.note);
    EXPECT_GT(*restarted.run->startedAt, *first.run->startedAt);
    EXPECT_NE(workspace->session("long"), firstSession);
    // A restart swaps in a new session object and leaves the old one in the stopped status.
    EXPECT_EQ(firstSession->status(), RunStatus::stopped());
}

TEST_F(AgentControllerTest, StopEscalatesPastAnIgnoredInterrupt) {
    const QString folder = project("web");
    auto workspace = openProject(folder);
    // Waiting for "started" matters: the script installs its trap before echoing, so the interrupt
    // that stop sends is sure to be ignored.
    AgentRequest run = withWait(request(Command::run, folder, "stubborn"), 5);
    run.until = "started";
    ASSERT_EQ(send(run).run->waitResult, WaitResult::matched);

    QElapsedTimer clock;
    clock.start();
    const auto stopped = send(request(Command::stop, folder, "stubborn"));
    const auto took = clock.elapsed();
    ASSERT_TRUE(stopped.ok) << stopped.error.value_or("");
    EXPECT_EQ(stopped.run->status, "stopped");
    EXPECT_FALSE(stopped.run->waitResult);
    EXPECT_FALSE(stopped.note);
    // The terminate signal 1.5 s after the ignored interrupt ends it, before any force.
    EXPECT_GE(took, 1300);
    // The 1300 ms floor leaves slack below the 1.5 s delay. The 4900 ms ceiling shows the run
    // ended without a forced kill.
    EXPECT_LT(took, 4900);

    // Stopping a run that is no longer running answers with a note instead of an error.
    const auto again = send(request(Command::stop, folder, "stubborn"));
    EXPECT_EQ(again.note, "“stubborn” wasn’t running.");
}

TEST_F(AgentControllerTest, AWaitKeepsItsRunWhenTheProjectCloses) {
    const QString folder = project("web");
    auto workspace = openProject(folder);
    ASSERT_TRUE(send(withWait(request(Command::run, folder, "long"), 0)).ok);
    // This wait of up to 10 s is sent from another thread and returns a future. waitUntilTaken
    // then confirms the controller has taken it before the project is closed.
    auto waiting = sendLater(withWait(request(Command::wait, folder, "long"), 10));
    ASSERT_TRUE(waitUntilTaken(Command::wait, 1));
    // A request naming a folder is looked up off the main thread first, in order: once a
    // status about the same folder is answered, the wait is under way.
    ASSERT_TRUE(send(request(Command::status, folder)).ok);
    // Closing the workspace and dropping the test's reference ends the run. The pending wait must
    // still answer, reporting exited and stopped well before its 10 s.
    model_->removeWorkspaces({workspace});
    workspace.reset();
    const auto response = awaitOnMainThread(waiting);
    ASSERT_TRUE(response.ok) << response.error.value_or("");
    EXPECT_EQ(response.run->waitResult, WaitResult::exited);
    EXPECT_EQ(response.run->status, "stopped");
    EXPECT_LT(*response.run->waitedSeconds, 9);
}
