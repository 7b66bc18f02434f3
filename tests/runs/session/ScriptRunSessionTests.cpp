/*
 * Runs ScriptRunSession end to end against real package managers and /bin/sh. Each test creates a
 * session and starts it, either through startRun with a resolved tool and a fixture folder or
 * directly through launchProcess. It then polls with waitUntil until the status reaches an ended
 * kind. The assertions keep two views apart: processOutputLog holds only the child's output, while
 * screen also carries the "$ manager run name" echo line and any launch error. Other tests cover
 * prompt detection, promptGeneration, input forwarding, clearing output without losing log
 * offsets, refusing a relaunch while active, and calls that are ignored after a run has ended.
 */
#include "runs/session/SessionTestSupport.h"

#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

namespace ploverkit::test {
namespace {

// Creates and starts a session for script `name` under `manager` in the named fixture folder, then
// returns at once, so callers poll for the end themselves. If no executable was found, the EXPECT
// prints the manager's name.
std::shared_ptr<ScriptRunSession> runScript(PackageManager manager, const QString& name,
                                            const char* fixture = "run-basic") {
    auto session = ScriptRunSession::create(ProjectScript{name, QString()}, manager);
    const ResolvedTool tool = resolvedTool(manager);
    EXPECT_FALSE(tool.executableURL.isEmpty()) << rawValue(manager).toStdString();
    session->startRun(tool, fixtureFolder(fixture));
    return session;
}

// The log text is a std::string, so it is converted to QString for the contains checks.
QString logText(const ScriptRunSession& session) {
    return QString::fromStdString(session.processOutputLog().text());
}

// The test is parameterised over PackageManager, so the same run checks repeat for every manager
// listed in the instantiation below.
class ManagerRunTest : public ::testing::TestWithParam<PackageManager> {};

TEST_P(ManagerRunTest, RunsScriptsToTheirEnd) {
    const PackageManager manager = GetParam();

    auto session = runScript(manager, QStringLiteral("hello"));
    EXPECT_TRUE(session->startedAt().has_value());
    ASSERT_TRUE(waitUntil([&] { return hasEnded(*session); }));
    EXPECT_EQ(session->status(), RunStatus::succeeded());
    EXPECT_TRUE(logText(*session).contains(QStringLiteral("hello-from-script\n")));
    const QString screen = session->screen().text();
    // The screen must open with the echoed command built from the manager's raw name, for example
    // "$ npm run hello\n". On failure the whole screen is printed.
    EXPECT_TRUE(screen.startsWith(QStringLiteral("$ ") + rawValue(manager) +
                                  QStringLiteral(" run hello\n")))
        << screen.toStdString();
    EXPECT_TRUE(screen.contains(QStringLiteral("hello-from-script")));
    // The echo line belongs to the screen only.
    EXPECT_FALSE(logText(*session).contains(QStringLiteral(" run hello")));
    // Both timestamps must be set, and the start must not come after the end.
    ASSERT_TRUE(session->endedAt().has_value());
    EXPECT_LE(*session->startedAt(), *session->endedAt());
    // Once ended, the session holds no process and no prompt is pending.
    EXPECT_FALSE(session->hasProcess());
    EXPECT_FALSE(session->isWaitingForInput());

    auto failing = runScript(manager, QStringLiteral("fail"));
    ASSERT_TRUE(waitUntil([&] { return hasEnded(*failing); }));
    // The script's exit code, 3, is carried inside the failed status.
    EXPECT_EQ(failing->status(), RunStatus::failed(3));
    EXPECT_TRUE(logText(*failing).contains(QStringLiteral("about-to-fail")));

    // The name has a space, &, $HOME, ; and quotes. A succeeded status with the "odd-name-ran"
    // line shows the name reached the script without being split or expanded.
    auto oddName = runScript(manager, QStringLiteral("with space & $HOME; 'q'"));
    ASSERT_TRUE(waitUntil([&] { return hasEnded(*oddName); }));
    EXPECT_EQ(oddName->status(), RunStatus::succeeded()) << logText(*oddName).toStdString();
    EXPECT_TRUE(logText(*oddName).contains(QStringLiteral("odd-name-ran")));
}

// The name generator uses each manager's raw value, so each instance is named after its manager.
INSTANTIATE_TEST_SUITE_P(AllManagers, ManagerRunTest,
                         ::testing::Values(PackageManager::npm, PackageManager::pnpm,
                                           PackageManager::yarn, PackageManager::bun),
                         [](const auto& test) { return rawValue(test.param).toStdString(); });

// The "env" script's output is parsed as NAME=VALUE lines to see the environment the child
// actually got.
TEST(ScriptRunSessionTest, ChildSeesTheColourAndTerminalSettings) {
    auto session = runScript(PackageManager::pnpm, QStringLiteral("env"));
    ASSERT_TRUE(waitUntil([&] { return hasEnded(*session); }));
    ASSERT_EQ(session->status(), RunStatus::succeeded());

    QMap<QString, QString> seen;
    for (const QString& line : logText(*session).split(QLatin1Char('\n'))) {
        // Splitting at the first '=' keeps values that contain '=' whole. Lines without '=' (-1)
        // or starting with it (0) are skipped.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals > 0)
            seen.insert(line.left(equals), line.mid(equals + 1));
    }
    // These must replace what resolverEnvironment supplied: TERM was "dumb" and FORCE_COLOR "0",
    // and NO_COLOR "1" must be removed entirely.
    EXPECT_EQ(seen.value(QStringLiteral("TERM")), QStringLiteral("xterm-256color"));
    EXPECT_EQ(seen.value(QStringLiteral("COLORTERM")), QStringLiteral("truecolor"));
    EXPECT_EQ(seen.value(QStringLiteral("FORCE_COLOR")), QStringLiteral("1"));
    EXPECT_EQ(seen.value(QStringLiteral("CLICOLOR")), QStringLiteral("1"));
    EXPECT_EQ(seen.value(QStringLiteral("CLICOLOR_FORCE")), QStringLiteral("1"));
    EXPECT_EQ(seen.value(QStringLiteral("PWD")), fixtureFolder("run-basic"));
    EXPECT_FALSE(seen.contains(QStringLiteral("NO_COLOR")));
    // The manager puts its own folders first; the resolver's PATH follows.
    EXPECT_TRUE(seen.value(QStringLiteral("PATH")).endsWith(toolsPath()))
        << seen.value(QStringLiteral("PATH")).toStdString();
}

// A tool path that doesn't exist fails inside startRun itself. Status, timestamps and message are
// therefore checked straight away, with no waiting.
TEST(ScriptRunSessionTest, LaunchFailureEndsAsFailedWithAMessageOnTheScreenOnly) {
    auto session =
        ScriptRunSession::create(ProjectScript{QStringLiteral("dev"), {}}, PackageManager::yarn);
    int announcements = 0;
    // Counts changed signals; the failure must announce itself at least once.
    QObject::connect(session.get(), &ScriptRunSession::changed, [&] { ++announcements; });
    session->startRun(
        ResolvedTool{QStringLiteral("/nonexistent/folder/yarn"), resolverEnvironment()},
        fixtureFolder("run-basic"));

    EXPECT_EQ(session->status(), RunStatus::failed(-1));
    EXPECT_TRUE(session->startedAt().has_value());
    EXPECT_TRUE(session->endedAt().has_value());
    EXPECT_FALSE(session->hasProcess());
    EXPECT_GE(announcements, 1);
    // The launch error follows the echo line on the screen, while the process output log stays
    // empty.
    EXPECT_EQ(session->screen().text(),
              QStringLiteral("$ yarn run dev\nPloverkit couldn’t start yarn: Couldn’t start the "
                             "package manager."));
    EXPECT_TRUE(session->processOutputLog().text().empty());

    // Nothing applies to an ended run.
    const auto generation = session->promptGeneration();
    session->stopRun();
    session->forceKill();
    session->sendInput("x");
    EXPECT_EQ(session->status(), RunStatus::failed(-1));
    EXPECT_EQ(session->promptGeneration(), generation);
    EXPECT_FALSE(session->stopRequested());
}

// The wait also ends if the run finishes, so a script that exits without prompting fails at the
// next ASSERT instead of timing out.
TEST(ScriptRunSessionTest, PromptSetsWaitingAndTypingAnswersIt) {
    auto session = runScript(PackageManager::npm, QStringLiteral("ask"));
    ASSERT_TRUE(waitUntil([&] { return session->isWaitingForInput() || hasEnded(*session); }))
        << session->screen().text().toStdString();
    ASSERT_TRUE(session->isWaitingForInput());
    EXPECT_EQ(session->status(), RunStatus::running());

    const auto generation = session->promptGeneration();
    // Empty input is ignored: the session stays waiting and the generation is unchanged.
    session->sendInput(QByteArray());
    EXPECT_EQ(session->promptGeneration(), generation);
    EXPECT_TRUE(session->isWaitingForInput());

    // A non-empty answer clears waiting and raises promptGeneration by exactly one. This happens
    // synchronously, before the child has replied.
    session->sendInput("y\r");
    EXPECT_FALSE(session->isWaitingForInput());
    EXPECT_EQ(session->promptGeneration(), generation + 1);

    ASSERT_TRUE(waitUntil([&] { return hasEnded(*session); }));
    EXPECT_EQ(session->status(), RunStatus::succeeded());
    EXPECT_TRUE(logText(*session).contains(QStringLiteral("answer=y\n")))
        << logText(*session).toStdString();
    EXPECT_FALSE(session->isWaitingForInput());
}

TEST(ScriptRunSessionTest, APromptAfterALongBurstOfTextIsSeen) {
    // The script writes a burst of three-byte characters ending in "Password:" and the
    // first byte of a no-break space, and its second byte a second later. The main thread
    // is held until the burst is written, so that it arrives in one drain.
    for (const char* script : {"short-burst", "long-burst"}) {
        SCOPED_TRACE(script);
        QTemporaryDir folder;
        const QString written = folder.filePath(QStringLiteral("written"));
        ResolvedTool tool = resolvedTool(PackageManager::npm);
        tool.environment.insert(QStringLiteral("BURST_WRITTEN"), written);
        auto session = ScriptRunSession::create(ProjectScript{QString::fromUtf8(script), QString()},
                                                PackageManager::npm);
        session->startRun(tool, fixtureFolder("run-prompt-burst"));
        // Polls for the marker file the script writes after its burst, for up to 60 seconds.
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!QFileInfo::exists(written) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        ASSERT_TRUE(QFileInfo::exists(written));
        // Sleeping instead of running the event loop stops the session from reading, so the whole
        // burst is buffered when reading resumes.
        std::this_thread::sleep_for(500ms);

        // The prompt must be recognised even though its final character arrives in a later read.
        // On failure the last 40 log characters are shown.
        EXPECT_TRUE(
            waitUntil([&] { return session->isWaitingForInput() || hasEnded(*session); }, 30s))
            << logText(*session).right(40).toStdString();
        EXPECT_TRUE(session->isWaitingForInput());
        EXPECT_EQ(session->status(), RunStatus::running());
        // The child is killed and its end awaited before the next iteration.
        session->forceKill();
        ASSERT_TRUE(waitUntil([&] { return hasEnded(*session); }));
    }
}

// launchProcess runs /bin/sh directly, without going through a package manager.
TEST(ScriptRunSessionTest, ClearingKeepsLogOffsetsRunning) {
    auto session =
        ScriptRunSession::create(ProjectScript{QStringLiteral("t"), {}}, PackageManager::npm);
    session->launchProcess(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("echo before; read line; echo after-$line")},
        resolverEnvironment(), QDir::tempPath(), QStringLiteral("sh"));
    // Waiting for exactly "before\n" leaves the shell blocked in read.
    ASSERT_TRUE(waitUntil([&] { return session->processOutputLog().text() == "before\n"; }));
    // endOffset is the absolute position just after "before\n".
    const std::int64_t cursor = session->processOutputLog().endOffset();

    session->clearOutput();
    EXPECT_TRUE(session->processOutputLog().text().empty());
    // Clearing drops the text but moves startOffset up to the old end, so offsets taken earlier
    // stay valid.
    EXPECT_EQ(session->processOutputLog().startOffset(), cursor);
    EXPECT_TRUE(session->screen().text().isEmpty()) << session->screen().text().toStdString();

    session->sendInput("go\n");
    ASSERT_TRUE(waitUntil([&] { return hasEnded(*session); }));
    // outputSince(cursor) returns everything after the cursor: the typed "go\n" appears ahead of
    // the script's "after-go\n".
    EXPECT_EQ(session->processOutputLog().outputSince(cursor), "go\nafter-go\n");
}

// While the run is stopping, a second launchProcess is ignored. The pid stays the same and the run
// ends as stopped.
TEST(ScriptRunSessionTest, LaunchIsRefusedWhileActive) {
    auto session =
        ScriptRunSession::create(ProjectScript{QStringLiteral("t"), {}}, PackageManager::npm);
    const QStringList arguments{QStringLiteral("-c"), QStringLiteral("sleep 5")};
    session->launchProcess(QStringLiteral("/bin/sh"), arguments, resolverEnvironment(),
                           QDir::tempPath(), QStringLiteral("sh"));
    ASSERT_EQ(session->status(), RunStatus::running());
    const pid_t first = session->processIdentifier();
    // stopRun moves the status to stopping synchronously; stopped comes only when the process has
    // exited.
    session->stopRun();
    EXPECT_EQ(session->status(), RunStatus::stopping());
    session->launchProcess(QStringLiteral("/bin/sh"), arguments, resolverEnvironment(),
                           QDir::tempPath(), QStringLiteral("sh"));
    EXPECT_EQ(session->processIdentifier(), first);
    ASSERT_TRUE(waitUntil([&] { return hasEnded(*session); }));
    EXPECT_EQ(session->status(), RunStatus::stopped());
}

TEST(ScriptRunSessionTest, LoginShellIsAnExecutableShell) {
    // The login shell must be an absolute path to an executable file.
    const QString shell = loginShellPath();
    EXPECT_TRUE(QFileInfo(shell).isExecutable()) << shell.toStdString();
    EXPECT_TRUE(shell.startsWith(QLatin1Char('/')));
}

} // namespace
} // namespace ploverkit::test
