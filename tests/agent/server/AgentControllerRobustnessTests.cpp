// Many agents at once, and requests that are wrong or hostile: each gets its one answer in
// bounded time, and the main thread keeps answering others meanwhile.
#include "AgentControllerTestSupport.h"

#include <QElapsedTimer>
#include <atomic>

using namespace ploverkit;
using namespace ploverkit::test;
using Command = AgentRequest::Command;
using WaitResult = AgentRun::WaitResult;

namespace {
// This is the exact refusal for input beyond the 256 KiB cap, and two tests compare against it.
const std::string kInputRefused = "Ploverkit couldn’t send input: More than 256 KiB of input "
                                  "would be waiting for the script to read it.";
} // namespace

TEST_F(AgentControllerTest, ManyWaitsDoNotHoldUpOtherRequests) {
    const QString folder = project("web");
    openProject(folder);
    AgentRequest start = request(Command::run, folder, "long");
    start.waitSeconds = 0;
    ASSERT_TRUE(send(start).ok);

    // Fifty waits each run on their own async thread with a 4 s limit. Odd ones wait for plain
    // text and even ones for a nested-alternation pattern, and the test expects neither to match,
    // so all should time out.
    constexpr int kWaiters = 50;
    std::atomic<int> waitsEnded{0};
    std::vector<std::future<AgentResponse>> waits;
    for (int i = 0; i < kWaiters; ++i) {
        AgentRequest wait = request(Command::wait, folder, "long");
        wait.waitSeconds = 4;
        wait.until = i % 2 ? "never printed" : "(a|aa)*!!";
        // Each thread captures its own copy of the request and of the socket path, and waitsEnded
        // counts the exchanges that have returned.
        waits.push_back(std::async(std::launch::async, [&, wait, path = socketPath()] {
            auto response = sendAgentRequest(wait, path);
            ++waitsEnded;
            return response ? *response : AgentResponse{};
        }));
    }
    // Status is sent only after the server has taken all fifty waits, so those waits are in
    // progress when it arrives.
    ASSERT_TRUE(waitUntilTaken(Command::wait, kWaiters));

    auto status = sendLater(request(Command::status));
    const auto listed = awaitOnMainThread(status, 3000);
    // The count is read right after status returns, within 3000 ms. Zero means status was answered
    // while every 4 s wait was still open.
    const int endedBeforeStatus = waitsEnded.load();
    EXPECT_TRUE(listed.ok);
    EXPECT_EQ(endedBeforeStatus, 0);

    for (auto& wait : waits) {
        // Each wait gets 15 s to come back, which covers its 4 s limit plus the time taken by the
        // other waits.
        const auto response = awaitOnMainThread(wait, 15000);
        ASSERT_TRUE(response.ok) << response.error.value_or("");
        EXPECT_EQ(response.run->waitResult, WaitResult::timedOut);
    }
}

TEST_F(AgentControllerTest, WrongNamesAndEmptyInputGetTheirSentences) {
    const QString folder = project("web");
    openProject(folder);
    // This is the script list in the order the error sentences give it.
    const std::string scripts = "ok, fail, ask, slowready, long, stubborn, flood";

    struct Case {
        AgentRequest request;
        std::string error;
    };
    // These are three bad inputs: one unknown key among known ones, empty text, and an empty key
    // list.
    AgentRequest unknownKey = request(Command::input, folder, "long");
    unknownKey.keys = std::vector<std::string>{"enter", "PageDown"};
    AgentRequest empty = request(Command::input, folder, "long");
    empty.text = "";
    AgentRequest noKeys = request(Command::input, folder, "long");
    noKeys.keys = std::vector<std::string>{};
    AgentRequest start = request(Command::run, folder, "long");
    start.waitSeconds = 0;
    // "long" is started so the input cases reach a running script, while "ok" stays not running.
    ASSERT_TRUE(send(start).ok);

    const Case cases[] = {
        {request(Command::run, folder, "dve"),
         "web has no script named “dve”. Its scripts are: " + scripts + "."},
        {request(Command::run, folder, "::: Checks :::"),
         "web has no script named “::: Checks :::”. Its scripts are: " + scripts + "."},
        {request(Command::output, folder, "::: Checks :::"),
         "web has no script named “::: Checks :::”. Its scripts are: " + scripts + "."},
        {request(Command::run, folder), "Give the name of a script in package.json."},
        {request(Command::wait, folder, ""), "Give the name of a script in package.json."},
        {unknownKey, "Ploverkit doesn’t know the key “PageDown”. It knows enter, tab, space, "
                     "backspace, escape, up, down, left, right, ctrl-c, ctrl-d."},
        {empty, "Give some text or keys to type."},
        {noKeys, "Give some text or keys to type."},
        {request(Command::input, folder, "ok"), "“ok” isn’t running."},
        {request(Command::stop, project("closed"), "ok"),
         (home() + "/closed").toStdString() +
             " isn’t open in Ploverkit. Running one of its scripts asks to open it."},
    };
    // Every failure carries only its sentence, with no run and no project list.
    for (const auto& c : cases) {
        const auto response = send(c.request);
        EXPECT_FALSE(response.ok) << c.error;
        EXPECT_EQ(response.error, c.error);
        EXPECT_FALSE(response.run);
        EXPECT_FALSE(response.projects);
    }
    // The package.json is cut off mid-object. Only a non-empty error is required, and no question
    // may be asked.
    const QString broken = project("broken", "{\"scripts\": ");
    const auto unreadable = send(request(Command::run, broken, "ok"));
    EXPECT_FALSE(unreadable.ok);
    EXPECT_TRUE(unreadable.error && !unreadable.error->empty());
    EXPECT_TRUE(confirmations_.empty());
}

TEST_F(AgentControllerTest, HugeAndInvalidValuesStayWithinBounds) {
    const QString folder = project("web");
    openProject(folder);

    AgentRequest run = request(Command::run, folder, "ok");
    run.lines = 1'000'000'000;
    run.waitSeconds = 1e300; // at most 600 s, but the run ends at once
    run.until = "(unclosed"; // searched as plain text
    const auto ran = send(run);
    ASSERT_TRUE(ran.ok) << ran.error.value_or("");
    // A billion lines still returns only what the run printed: the command line and "hello".
    EXPECT_EQ(ran.run->waitResult, WaitResult::exited);
    EXPECT_EQ(ran.run->output, "$ npm run ok\nhello");

    AgentRequest wait = request(Command::wait, folder, "ok");
    // A negative wait counts as zero seconds, and lines of -1 yields no output at all.
    wait.waitSeconds = -5;
    wait.lines = -1;
    const auto waited = send(wait);
    EXPECT_EQ(waited.run->waitResult, WaitResult::exited);
    EXPECT_EQ(waited.run->waitedSeconds, 0);
    EXPECT_FALSE(waited.run->output);

    AgentRequest typing = request(Command::input, folder, "long");
    AgentRequest start = request(Command::run, folder, "long");
    start.waitSeconds = 0;
    ASSERT_TRUE(send(start).ok);
    // The text is 512 × 1024 + 1 = 524,289 bytes, over twice the 262,144-byte cap, and the run
    // does not read it.
    typing.text = std::string(512 * 1024, 'x') + "\n";
    typing.waitSeconds = 0.2;
    QElapsedTimer clock;
    clock.start();
    // More than may wait for a program that isn't reading: refused at once, whole.
    const auto typed = send(typing);
    EXPECT_FALSE(typed.ok);
    EXPECT_EQ(typed.error, kInputRefused);
    // The refusal must come back in under 8 s.
    EXPECT_LT(clock.elapsed(), 8000);
}

TEST_F(AgentControllerTest, ACatastrophicPatternOverLargeOutputTimesOutOnTime) {
    const QString folder = project("web");
    openProject(folder);
    AgentRequest flood = request(Command::run, folder, "flood");
    // The flood run is asked to wait 2 s for the nested-alternation pattern.
    flood.until = "(a|aa)*!!";
    flood.waitSeconds = 2;

    auto pending = sendLater(flood);
    // Meanwhile, with the flood pouring out and the pattern searched, the main thread
    // answers others.
    ASSERT_TRUE(waitUntil([&] {
        // This waits until more than 100,000 characters of flood output are logged, so the pattern
        // search has real work before status is sent.
        const auto& workspaces = model_->workspaces();
        const auto session = workspaces.isEmpty() ? nullptr : workspaces.front()->session("flood");
        return session && session->processOutputLog().text().size() > 100'000u;
    }));
    // Status must be answered within 3000 ms while the search goes on.
    const auto listed = send(request(Command::status), 3000);
    EXPECT_TRUE(listed.ok);

    const auto response = awaitOnMainThread(pending, 10000);
    ASSERT_TRUE(response.ok) << response.error.value_or("");
    EXPECT_EQ(response.run->waitResult, WaitResult::timedOut);
    // The wait stopped near its 2 s limit, under 4 s, although the log kept growing past 200,000
    // characters.
    EXPECT_LT(*response.run->waitedSeconds, 4);
    EXPECT_GT(model_->workspaces().front()->session("flood")->processOutputLog().text().size(),
              200'000u);
}

TEST_F(AgentControllerTest, TypingIntoARunThatDoesNotReadIsRefusedPastTheCap) {
    const QString folder = project("web");
    const auto workspace = openProject(folder);
    AgentRequest start = request(Command::run, folder, "long");
    start.waitSeconds = 0;
    ASSERT_TRUE(send(start).ok);

    // `sleep` never reads: once the terminal holds all the lines it takes, the rest waits,
    // up to 256 KiB. (Without line ends the terminal would drop what its line can't hold.)
    AgentRequest typing = request(Command::input, folder, "long");
    // The text is 1200 lines of 99 'y' characters plus a newline, or 120,000 bytes per request.
    for (int line = 0; line < 1200; ++line)
        typing.text = typing.text.value_or("") + std::string(99, 'y') + "\n";
    typing.waitSeconds = 0;
    std::optional<AgentResponse> refused;
    int accepted = 0;
    // Identical requests are sent until the first refusal, at most five times.
    for (int attempt = 0; attempt < 5 && !refused; ++attempt) {
        auto response = send(typing);
        if (response.ok)
            ++accepted;
        else
            refused = std::move(response);
    }
    ASSERT_TRUE(refused) << "five requests of 120,000 bytes were all taken";
    // Two requests queue 240,000 bytes, under the 262,144-byte cap, but a third would reach
    // 360,000 unless the terminal had taken part of the input. So at most three can be accepted.
    EXPECT_LE(accepted, 3);
    EXPECT_EQ(refused->error, kInputRefused);
    // A refused input carries no run.
    EXPECT_FALSE(refused->run);

    // Smaller input still fits, and the run goes on.
    AgentRequest answer = request(Command::input, folder, "long");
    // The refused request added nothing to the queue, so one more byte still fits under the cap.
    answer.text = "y";
    answer.waitSeconds = 0;
    const auto small = send(answer);
    EXPECT_TRUE(small.ok) << small.error.value_or("");
    EXPECT_EQ(workspace->session("long")->status(), RunStatus::running());
}
