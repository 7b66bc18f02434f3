/*
 * Tests the agent command line's text. describeRun, describeProject and describeResponse turn run,
 * project and response records into lines a person reads. sendFailureMessage picks a message for a
 * failed exchange by error kind, command and whether a display exists. exitStatus maps a response
 * to the process's exit code. The helpers build records for project shop at /home/me/shop, which
 * each test then changes.
 */
#include "Ploverkit/agent/cli/AgentCommandLine.h"
#include "Ploverkit/agent/transport/AgentLaunchingSend.h"
#include "Ploverkit/agent/wire/AgentResponseText.h"

#include <gtest/gtest.h>

using namespace ploverkit;
namespace cli = ploverkit::AgentCommandLine;

namespace {

// A run of script dev in shop with the given status string, and every other field left at its
// default.
AgentRun makeRun(std::string status) {
    AgentRun run;
    run.project = "shop";
    run.projectPath = "/home/me/shop";
    run.script = "dev";
    run.status = std::move(status);
    return run;
}

// A script running vite, idle unless a status is given.
AgentScript makeScript(std::string name, std::string status = "idle") {
    AgentScript script;
    script.name = std::move(name);
    script.command = "vite";
    script.status = std::move(status);
    return script;
}

// An open pnpm project whose scripts keep the order given.
AgentProject makeProject(std::vector<AgentScript> scripts) {
    AgentProject project;
    project.name = "shop";
    project.path = "/home/me/shop";
    project.packageManager = "pnpm";
    project.isOpen = true;
    project.scripts = std::move(scripts);
    return project;
}

} // namespace

TEST(DescribeRun, StatesAndWaits) {
    struct Case {
        AgentRun run;
        std::string expected;
    };
    // Copies the run, applies the change and returns the copy, so each case stays one expression.
    auto with = [](AgentRun run, auto change) {
        change(run);
        return run;
    };
    using WR = AgentRun::WaitResult;
    // An exit code is added only when one is set, and idle reads "not running". Only matched and
    // timedOut waits add a parenthesis; their seconds print without trailing zeros, so 10.0 gives
    // "10s" and an unset time "0s". Exited and needsInput waits add nothing beyond the plain state
    // text.
    const std::vector<Case> cases = {
        {makeRun("succeeded"), "dev in shop: finished successfully"},
        {with(makeRun("failed"), [](AgentRun& r) { r.exitCode = 2; }),
         "dev in shop: failed with exit code 2"},
        {makeRun("failed"), "dev in shop: failed"},
        {makeRun("idle"), "dev in shop: not running"},
        {with(makeRun("running"), [](AgentRun& r) { r.needsInput = true; }),
         "dev in shop: running and waiting for input"},
        {with(makeRun("running"),
              [](AgentRun& r) {
                  r.waitResult = WR::matched;
                  r.waitedSeconds = 2.5;
              }),
         "dev in shop: running (its output matched after 2.5s)"},
        {with(makeRun("running"),
              [](AgentRun& r) {
                  r.waitResult = WR::timedOut;
                  r.waitedSeconds = 10.0;
              }),
         "dev in shop: running (still running after 10s)"},
        {with(makeRun("starting"),
              [](AgentRun& r) {
                  r.waitResult = WR::timedOut;
                  r.waitedSeconds = 0.2;
              }),
         "dev in shop: starting (still starting after 0.2s)"},
        {with(makeRun("running"), [](AgentRun& r) { r.waitResult = WR::timedOut; }),
         "dev in shop: running (still running after 0s)"},
        {with(makeRun("failed"),
              [](AgentRun& r) {
                  r.exitCode = 1;
                  r.waitResult = WR::exited;
                  r.waitedSeconds = 3.0;
              }),
         "dev in shop: failed with exit code 1"},
        {with(makeRun("running"),
              [](AgentRun& r) {
                  r.needsInput = true;
                  r.waitResult = WR::needsInput;
                  r.waitedSeconds = 1.0;
              }),
         "dev in shop: running and waiting for input"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describeRun(c.run), c.expected);
}

// With no package manager chosen, the front and not-open states follow it in the parenthesis,
// comma-separated. The problem line starts with "  ! ", and an empty script list reads "(no
// scripts)".
TEST(DescribeProject, TagsProblemAndEmptyList) {
    AgentProject project = makeProject({});
    project.packageManager.reset();
    project.isFront = true;
    project.isOpen = false;
    project.problem = "package.json isn’t valid JSON.";
    EXPECT_EQ(describeProject(project),
              "shop — /home/me/shop (no package manager chosen, in front, not open)\n"
              "  ! package.json isn’t valid JSON.\n"
              "  (no scripts)");
}

// Names are padded to the longest, build:all at 9 characters, then a two-space gap. The state
// shows "(exit 2)" for a code, ", waiting for input" for needsInput and ", hidden" for hidden. A
// failed script without a code shows only "failed".
TEST(DescribeProject, PadsNamesToTheLongestAndShowsEachState) {
    AgentScript failed = makeScript("build:all", "failed");
    failed.exitCode = 2;
    AgentScript waiting = makeScript("dev", "running");
    waiting.needsInput = true;
    AgentScript hidden = makeScript("lint");
    hidden.hidden = true;
    AgentScript failedWithoutCode = makeScript("test", "failed");
    EXPECT_EQ(describeProject(makeProject({failed, waiting, hidden, failedWithoutCode})),
              "shop — /home/me/shop (pnpm)\n"
              "  build:all  failed (exit 2)\n"
              "  dev        running, waiting for input\n"
              "  lint       idle, hidden\n"
              "  test       failed");
}

// Padding stops at 28 characters. The 30-character name is printed whole, then the gap, while dev
// gets 25 spaces (3 + 25 = 28) before its gap.
TEST(DescribeProject, PaddingStopsAtTwentyEightCharactersAndLongNamesStayWhole) {
    const std::string thirty(30, 'x');
    const std::string text = describeProject(makeProject({makeScript(thirty), makeScript("dev")}));
    EXPECT_EQ(text, "shop — /home/me/shop (pnpm)\n"
                    "  " +
                        thirty +
                        "  idle\n"
                        "  dev" +
                        std::string(25, ' ') + "  idle");
}

// Names line up by the characters a person sees (grapheme clusters): accents written as
// combining marks, emoji sequences and Hangul syllables of parts each count once.
TEST(DescribeProject, WidthCountsCharactersAsAPersonSeesThem) {
    // Each name is paired with the number of characters it should count as.
    const struct {
        const char* name;
        std::size_t characters;
    } cases[] = {
        {"abcde", 5},
        {"café", 4},                                        // é as one code point
        {"cafe\u0301", 4},                                  // e + combining acute
        {"n\u0303o\u0308", 2},                              // two letters, two marks
        {"\U0001F468\u200D\U0001F469\u200D\U0001F467x", 2}, // a family and x
        {"\U0001F1EB\U0001F1F7ok", 3},                      // a flag, then two letters
        {"\u1100\u1161\u11A8", 1},                          // one Hangul syllable in jamo
        {"\u2764\uFE0Fok", 3},                              // a heart in colour, two letters
    };
    for (const auto& item : cases) {
        const std::string text =
            describeProject(makeProject({makeScript(item.name), makeScript("xxxxxx")}));
        EXPECT_EQ(text, "shop — /home/me/shop (pnpm)\n"
                        "  " +
                            std::string(item.name) + std::string(6 - item.characters, ' ') +
                            "  idle\n"
                            "  xxxxxx  idle")
            << item.name;
    }
}

// The run line comes first, then the note, then the output under a "--- output ---" header. Empty
// output shows "(no output yet)" with no header, and with output and note both unset only the run
// line is left.
TEST(DescribeResponse, JoinsRunNoteProjectsAndOutput) {
    AgentResponse response;
    response.ok = true;
    response.run = makeRun("running");
    response.run->output = "ready on :5173";
    response.note = "dev was already running.";
    EXPECT_EQ(describeResponse(response), "dev in shop: running\n"
                                          "dev was already running.\n"
                                          "--- output ---\n"
                                          "ready on :5173");
    response.run->output = "";
    EXPECT_EQ(describeResponse(response),
              "dev in shop: running\ndev was already running.\n(no output yet)");
    response.run->output.reset();
    response.note.reset();
    EXPECT_EQ(describeResponse(response), "dev in shop: running");
}

// A present but empty project list gives one sentence; otherwise projects are separated by a blank
// line.
TEST(DescribeResponse, ProjectListings) {
    AgentResponse response;
    response.ok = true;
    response.projects = std::vector<AgentProject>{};
    EXPECT_EQ(describeResponse(response), "No projects are open in Ploverkit.");

    AgentProject other = makeProject({});
    other.name = "blog";
    other.path = "/home/me/blog";
    response.projects = {makeProject({makeScript("dev")}), other};
    EXPECT_EQ(describeResponse(response), "shop — /home/me/shop (pnpm)\n"
                                          "  dev  idle\n"
                                          "\n"
                                          "blog — /home/me/blog (pnpm)\n"
                                          "  (no scripts)");
}

// A response that isn't ok shows its error, or a fixed sentence when no error is set.
TEST(DescribeResponse, FailuresShowTheirError) {
    AgentResponse response;
    response.error = "“dev” isn’t running.";
    EXPECT_EQ(describeResponse(response), "“dev” isn’t running.");
    response.error.reset();
    EXPECT_EQ(describeResponse(response), "Ploverkit couldn’t do that.");
}

// notRunning has four messages: for status they add that nothing is running, and for the other
// commands they don't. The third argument picks between starting Ploverkit by running a script
// (true) and opening it on the desktop (false), and it may be left out. timedOut has its own
// message, and a JSON error passes its own text through.
TEST(SendFailureMessage, ChosenByErrorAndCommand) {
    using Command = AgentRequest::Command;
    const AgentExchangeError notRunning{AgentSocketError::of(AgentSocketError::Kind::notRunning)};
    EXPECT_EQ(sendFailureMessage(notRunning, Command::status, true),
              "Ploverkit isn’t running, so nothing is running in it. Running a script starts it.");
    for (const auto command : {Command::stop, Command::output, Command::wait, Command::input,
                               Command::run, Command::open})
        EXPECT_EQ(sendFailureMessage(notRunning, command, true),
                  "Ploverkit isn’t running. Running a script starts it.");
    // Where there's no display to start it on, a run can't start it: the user must.
    EXPECT_EQ(sendFailureMessage(notRunning, Command::status, false),
              "Ploverkit isn’t running, so nothing is running in it. Open Ploverkit on the "
              "desktop first: it can’t be started from here, where there’s no display.");
    for (const auto command : {Command::stop, Command::output, Command::wait, Command::input,
                               Command::run, Command::open})
        EXPECT_EQ(sendFailureMessage(notRunning, command, false),
                  "Ploverkit isn’t running. Open Ploverkit on the desktop first: it can’t be "
                  "started from here, where there’s no display.");

    const AgentExchangeError timedOut{AgentSocketError::of(AgentSocketError::Kind::timedOut)};
    EXPECT_EQ(sendFailureMessage(timedOut, Command::status), "Ploverkit didn’t answer in time.");
    const AgentExchangeError coding{AgentJSONError{"the answer is not JSON"}};
    EXPECT_EQ(sendFailureMessage(coding, Command::run), "the answer is not JSON");
}

// Not ok gives 1 and ok gives 0. A failed run changes this to 1 only when its wait ended as
// exited; a succeeded run or a timed-out wait stays 0.
TEST(ExitStatus, FailedAnswersAndFailedWaits) {
    AgentResponse response;
    EXPECT_EQ(cli::exitStatus(response), 1);
    response.ok = true;
    EXPECT_EQ(cli::exitStatus(response), 0);

    response.run = makeRun("failed");
    EXPECT_EQ(cli::exitStatus(response), 0) << "a failed run without a wait is only reported";
    response.run->waitResult = AgentRun::WaitResult::exited;
    EXPECT_EQ(cli::exitStatus(response), 1);
    response.run->status = "succeeded";
    EXPECT_EQ(cli::exitStatus(response), 0);
    response.run->status = "running";
    response.run->waitResult = AgentRun::WaitResult::timedOut;
    EXPECT_EQ(cli::exitStatus(response), 0);
}
