// Listing, finding projects, the open question and the agent permission, through the socket.
#include "AgentControllerTestSupport.h"

using namespace ploverkit;
using namespace ploverkit::test;
using Command = AgentRequest::Command;

namespace {

// This is the exact sentence that every refused change must carry; the permission test compares it
// verbatim.
constexpr const char* kNotAllowed =
    "The user has turned off agent control in Ploverkit. Ask them to turn on Allow Agent "
    "Control in the Ploverkit menu, or to run the script themselves.";

// Names keep the order of project.scripts, so comparing with a vector also checks that order.
std::vector<std::string> scriptNames(const AgentProject& project) {
    std::vector<std::string> names;
    for (const auto& script : project.scripts)
        names.push_back(script.name);
    return names;
}

} // namespace

TEST_F(AgentControllerTest, StatusWithNothingOpenIsAnEmptyList) {
    // With no path and nothing open, status still succeeds and gives an empty list rather than no
    // list, and it adds no note.
    const auto response = send(request(Command::status));
    EXPECT_TRUE(response.ok);
    ASSERT_TRUE(response.projects);
    EXPECT_TRUE(response.projects->empty());
    EXPECT_FALSE(response.note);

    // Every other command needs a project.
    const auto output = send(request(Command::output, {}, "ok"));
    // Output without a folder, when no project is open, fails with a sentence that asks for the
    // folder.
    EXPECT_FALSE(output.ok);
    EXPECT_EQ(output.error, "No project is open in Ploverkit. Give the project’s folder.");
}

TEST_F(AgentControllerTest, StatusOfAClosedFolderReadsItWithoutOpeningIt) {
    const QString folder = project("web");
    // The same answer is expected under both permissions, because reading a closed project's
    // status does not depend on agent permission.
    for (const auto permission : {AgentPermission::allowed, AgentPermission::denied}) {
        model_->setAgentPermission(permission);
        // A missing folder inside the project resolves to it.
        const auto response = send(request(Command::status, folder + "/src/not/there"));
        // ASSERT guards the dereference of projects below, and the error text is printed if it
        // fails.
        ASSERT_TRUE(response.ok) << response.error.value_or("");
        ASSERT_EQ(response.projects->size(), 1u);
        const AgentProject& listed = response.projects->front();
        EXPECT_EQ(listed.name, "web");
        EXPECT_EQ(listed.path, folder.toStdString());
        EXPECT_FALSE(listed.isOpen);
        EXPECT_FALSE(listed.isFront);
        EXPECT_EQ(listed.packageManager, "npm");
        // The script list is expected in exactly this order, and each script is idle with no exit
        // code because the project was never opened.
        EXPECT_EQ(scriptNames(listed), (std::vector<std::string>{"ok", "fail", "ask", "slowready",
                                                                 "long", "stubborn", "flood"}));
        for (const auto& script : listed.scripts) {
            EXPECT_EQ(script.status, "idle");
            EXPECT_FALSE(script.exitCode);
        }
        EXPECT_EQ(response.note,
                  "web isn’t open in Ploverkit. Running one of its scripts asks to open it.");
        // Reading the project opened no workspace, and no confirmation was asked for either
        // permission.
        EXPECT_TRUE(model_->workspaces().isEmpty());
    }
    EXPECT_TRUE(confirmations_.empty());
}

TEST_F(AgentControllerTest, PathsNameTheNearestProject) {
    const QString outer = project("outer");
    const QString inner = project("outer/packages/inner", R"({"scripts": {"build": "true"}})");
    writeFile(inner + "/src/index.js", "");
    openProject(outer);

    // A file resolves like its folder; the nested project wins although only the outer one
    // is open.
    auto response = send(request(Command::status, inner + "/src/index.js"));
    ASSERT_TRUE(response.ok) << response.error.value_or("");
    // The file path resolves to the nested inner project even though only the outer one is open,
    // so it is reported as not open.
    EXPECT_EQ(response.projects->front().path, inner.toStdString());
    EXPECT_FALSE(response.projects->front().isOpen);

    // packages has no package.json of its own, so the path climbs to outer. Outer is the only open
    // project, so it is also the front one.
    response = send(request(Command::status, outer + "/packages"));
    ASSERT_TRUE(response.ok);
    EXPECT_EQ(response.projects->front().path, outer.toStdString());
    EXPECT_TRUE(response.projects->front().isOpen);
    EXPECT_TRUE(response.projects->front().isFront);

    // Nothing up to the home folder: the sentence names the path as given.
    const QString bare = home() + "/notes/drafts";
    QDir().mkpath(bare);
    // The folder is created but holds no package.json, so resolution fails, and the sentence
    // repeats the path as sent.
    response = send(request(Command::status, bare));
    EXPECT_FALSE(response.ok);
    EXPECT_EQ(response.error,
              "There’s no package.json in " + bare.toStdString() + " or any folder above it.");
}

TEST_F(AgentControllerTest, OpenAsksOnceAndTheAnswerDecides) {
    const QString folder = project("web");
    agreeToOpen_ = false;
    auto declined = send(request(Command::open, folder));
    EXPECT_FALSE(declined.ok);
    EXPECT_EQ(declined.error, "The user chose not to open “web” in Ploverkit.");
    EXPECT_TRUE(model_->workspaces().isEmpty());
    // Only one question was asked, for the folder itself, and with no script because this is a
    // plain open.
    ASSERT_EQ(confirmations_.size(), 1u);
    EXPECT_EQ(confirmations_[0].folderURL, folder);
    EXPECT_EQ(confirmations_[0].projectName, "web");
    EXPECT_FALSE(confirmations_[0].script);

    // Two agents at once see one question and share its answer.
    agreeToOpen_ = true;
    // A 400 ms answer delay keeps the question up long enough for the second request to join it.
    // The count goes from 1 to 2, so both requests added only one question between them.
    answerDelayMs_ = 400;
    AgentRequest first = request(Command::open, folder);
    first.client = "Claude Code";
    auto firstAnswer = sendLater(first);
    // A subfolder of the project resolves to the same project, so it shares the first request's
    // question.
    auto secondAnswer = sendLater(request(Command::open, folder + "/src"));
    const auto one = awaitOnMainThread(firstAnswer);
    const auto two = awaitOnMainThread(secondAnswer);
    EXPECT_EQ(confirmations_.size(), 2u);
    // Once answered, no folder is left with a pending question.
    EXPECT_TRUE(controller_->pendingOpenPromptFolders().isEmpty());
    for (const auto& response : {one, two}) {
        ASSERT_TRUE(response.ok) << response.error.value_or("");
        EXPECT_TRUE(response.projects->front().isOpen);
        EXPECT_TRUE(response.projects->front().isFront);
        EXPECT_FALSE(response.note);
    }
    // The two requests opened one workspace between them, not two.
    EXPECT_EQ(model_->workspaces().size(), 1);

    // Now it is open: answered at once, without a question.
    const auto again = send(request(Command::open, folder));
    EXPECT_TRUE(again.ok);
    EXPECT_EQ(again.note, "web was already open.");
    // An open of an already open project asks nothing and only adds a note.
    EXPECT_EQ(confirmations_.size(), 2u);
}

TEST_F(AgentControllerTest, ConcurrentDeclinedOpensBothFail) {
    const QString folder = project("web");
    agreeToOpen_ = false;
    answerDelayMs_ = 400;
    auto first = sendLater(request(Command::open, folder));
    auto second = sendLater(request(Command::open, folder));
    for (auto* future : {&first, &second}) {
        const auto response = awaitOnMainThread(*future);
        EXPECT_FALSE(response.ok);
        EXPECT_EQ(response.error, "The user chose not to open “web” in Ploverkit.");
    }
    // Both declines come from the single shared question.
    EXPECT_EQ(confirmations_.size(), 1u);
    EXPECT_TRUE(model_->workspaces().isEmpty());
}

TEST_F(AgentControllerTest, WithoutPermissionChangesAreRefusedAndReadingStillAnswers) {
    const QString open = project("web");
    const QString closed = project("other");
    auto workspace = openProject(open);
    ASSERT_TRUE(workspace);
    // Before denying permission, "ok" is run to its end and "long" is started with no wait, which
    // gives stop, restart and input a live target.
    ASSERT_TRUE(send(request(Command::run, open, "ok")).ok);
    AgentRequest startLong = request(Command::run, open, "long");
    startLong.waitSeconds = 0;
    ASSERT_TRUE(send(startLong).ok);
    model_->setAgentPermission(AgentPermission::denied);

    AgentRequest typing = request(Command::input, open, "long");
    typing.text = "y\n";
    // Each change is refused with the same sentence: a run, an open or a run of a closed folder,
    // and a stop, restart or input on the live run.
    for (const auto& refused :
         {request(Command::run, open, "ok"), request(Command::open, closed),
          request(Command::run, closed, "ok"), request(Command::stop, open, "long"),
          request(Command::restart, open, "long"), typing}) {
        const auto response = send(refused);
        EXPECT_FALSE(response.ok) << agentCommandWord(refused.command);
        EXPECT_EQ(response.error, kNotAllowed);
    }
    // The refused open of the closed folder added no workspace and asked no question.
    EXPECT_EQ(model_->workspaces().size(), 1);
    EXPECT_TRUE(confirmations_.empty());

    AgentRequest shortWait = request(Command::wait, open, "long");
    shortWait.waitSeconds = 0;
    // Reading still answers: status, output, a zero-second wait, an open of a project already
    // open, and a stop of a script that is not running.
    for (const auto& answered :
         {request(Command::status), request(Command::status, closed),
          request(Command::output, open, "ok"), shortWait, request(Command::open, open),
          request(Command::stop, open, "ok")}) {
        const auto response = send(answered);
        EXPECT_TRUE(response.ok) << agentCommandWord(answered.command) << ": "
                                 << response.error.value_or("");
    }
    // Stopping the finished "ok" run reports that it wasn't running, along with its last result.
    const auto stopped = send(request(Command::stop, open, "ok"));
    EXPECT_EQ(stopped.note, "“ok” wasn’t running.");
    EXPECT_EQ(stopped.run->status, "succeeded");
    EXPECT_EQ(stopped.run->exitCode, 0);
    // The refused stop and restart left "long" running.
    EXPECT_EQ(workspace->session("long")->status(), RunStatus::running());
}
