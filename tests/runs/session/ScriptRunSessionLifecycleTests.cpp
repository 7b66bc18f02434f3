#include "Ploverkit/base/UniqueFd.h"
#include "Ploverkit/runs/session/OutputDrainScheduler.h"
#include "runs/session/SessionTestSupport.h"
#include "support/ProcessState.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <signal.h>
#include <unistd.h>

namespace ploverkit::test {
namespace {

std::shared_ptr<ScriptRunSession> launchShellCommand(const QString& command,
                                                     const QString& folder = QDir::tempPath()) {
    auto session =
        ScriptRunSession::create(ProjectScript{QStringLiteral("t"), command}, PackageManager::npm);
    session->launchProcess(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command},
                           resolverEnvironment(), folder, QStringLiteral("sh"));
    return session;
}

int sleepsInGroup(pid_t group) {
    int sleeps = 0;
    for (const pid_t member : liveMembersOfGroup(group)) {
        std::ifstream name("/proc/" + std::to_string(member) + "/comm");
        std::string command;
        sleeps += std::getline(name, command) && command == "sleep";
    }
    return sleeps;
}

struct StopCase {
    const char* name;
    const char* traps;     // what the script does with the stop signals (its children keep theirs)
    const char* output;    // what its traps print on the way, showing which signal ended it
    double minimumSeconds; // when the signal that ends it is sent at the earliest
};

class StopEscalationTest : public ::testing::TestWithParam<StopCase> {};

// Which signal ended the run shows in what the traps print, not in how long it took, so a
// loaded machine can be slow without failing the test; the delays only set a lower bound.
TEST_P(StopEscalationTest, EndsStoppedWithTheWholeGroupGone) {
    const StopCase& stopCase = GetParam();
    const QString command =
        QStringLiteral("%1 sleep 30 & sleep 30; wait").arg(QString::fromUtf8(stopCase.traps));
    auto session = launchShellCommand(command);
    ASSERT_EQ(session->status(), RunStatus::running());
    const pid_t group = session->processIdentifier();
    // Both sleeps are running before the stop: executed, not only forked by the shell, which
    // is still setting their signals up in between.
    ASSERT_TRUE(waitUntil([&] { return sleepsInGroup(group) >= 2; }));

    QElapsedTimer elapsed;
    elapsed.start();
    const auto generation = session->promptGeneration();
    session->stopRun();
    EXPECT_EQ(session->status(), RunStatus::stopping());
    EXPECT_TRUE(session->stopRequested());
    EXPECT_GT(session->promptGeneration(), generation);

    ASSERT_TRUE(waitUntil([&] { return hasEnded(*session); }, 20s));
    const double seconds = double(elapsed.elapsed()) / 1000.0;
    EXPECT_EQ(session->status(), RunStatus::stopped());
    EXPECT_EQ(session->processOutputLog().text(), stopCase.output);
    EXPECT_GE(seconds, stopCase.minimumSeconds);
    EXPECT_FALSE(isUnreapedChild(group));
    EXPECT_TRUE(waitUntil([&] { return liveMembersOfGroup(group).empty(); }, 10s));
}

// A trap that prints shows that its signal arrived; whether the script ended there shows in
// the traps of the signals after it. Signals ignored by the script are ignored by its
// children too, so only the kill ends the last case.
INSTANTIATE_TEST_SUITE_P(
    Signals, StopEscalationTest,
    ::testing::Values(StopCase{"DefaultHandlers", "trap 'echo term' TERM;", "", 0.0},
                      StopCase{"InterruptHandled", "trap 'echo int' INT; trap 'echo term' TERM;",
                               "int\nterm\n", 1.45},
                      StopCase{"InterruptAndTerminateIgnored", "trap '' INT TERM;", "", 2.45}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(ScriptRunSessionLifecycleTest, ForceKillEndsAStubbornRunAtOnce) {
    auto session = launchShellCommand(QStringLiteral("trap '' INT TERM HUP; sleep 30"));
    const pid_t group = session->processIdentifier();
    ASSERT_TRUE(waitUntil([&] { return liveMembersOfGroup(group).size() >= 2; }));
    session->forceKill();
    EXPECT_EQ(session->status(), RunStatus::running()); // the exit sets the status
    ASSERT_TRUE(waitUntil([&] { return hasEnded(*session); }, 2s));
    EXPECT_EQ(session->status(), RunStatus::stopped());
}

// The pid a script's child wrote into `file`, once it has.
pid_t pidWrittenTo(const QString& file) {
    pid_t pid = 0;
    waitUntil([&] {
        std::ifstream(file.toStdString()) >> pid;
        return pid > 0;
    });
    return pid;
}

// A child that leaves the run's process group, which the stop's signals go to: into a group
// of its own (as task runners put the servers they start), or into a session of its own
// while its parent, which the interrupt ends, still links it to the run (as Node starts a
// `detached` child). perl notes its pid and sleeps; the shell waits for it.
struct LeavingChild {
    const char* name;
    const char* leave; // the words that start perl away from the group
    bool forced;       // stopped by forceKill rather than stopRun
};

class LeavingChildTest : public ::testing::TestWithParam<LeavingChild> {};

TEST_P(LeavingChildTest, IsEndedBeforeTheRunSaysStopped) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString perl = QStringLiteral(
        R"(perl -e 'setpgrp(0, 0) unless getpgrp() == $$; open(my $f, ">", "child.pid"); print $f $$; close $f; sleep 30')");
    auto session = launchShellCommand(QString::fromUtf8(GetParam().leave) + u' ' + perl +
                                          QStringLiteral(" & wait"),
                                      folder.path());
    const pid_t child = pidWrittenTo(folder.filePath(QStringLiteral("child.pid")));
    ASSERT_GT(child, 0) << session->screen().text().toStdString();
    ASSERT_NE(::getpgid(child), session->processIdentifier());

    if (GetParam().forced)
        session->forceKill();
    else
        session->stopRun();
    ASSERT_TRUE(waitUntil([&] { return hasEnded(*session); }, 20s));
    EXPECT_EQ(session->status(), RunStatus::stopped());
    // No waiting here: the run ends only once the child has.
    EXPECT_FALSE(isLiveProcess(child)) << "the run ended while its child ran on";
    if (isLiveProcess(child))
        ::kill(child, SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(Children, LeavingChildTest,
                         ::testing::Values(LeavingChild{"OwnGroupStopped", "", false},
                                           LeavingChild{"OwnGroupForced", "", true},
                                           LeavingChild{"OwnSessionStopped", "setsid", false},
                                           LeavingChild{"OwnSessionForced", "setsid", true}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(ScriptRunSessionLifecycleTest, ExitByASignalFromOutsideIsAFailure) {
    auto session = launchShellCommand(QStringLiteral("sleep 30"));
    ::kill(session->processIdentifier(), SIGKILL);
    ASSERT_TRUE(waitUntil([&] { return hasEnded(*session); }));
    EXPECT_EQ(session->status(), RunStatus::failed(137));
}

TEST(ScriptRunSessionLifecycleTest, DescendantHoldingTheTerminalDoesNotHoldBackTheEnd) {
    auto session = launchShellCommand(QStringLiteral("sleep 30 & echo script-done"));
    const pid_t group = session->processIdentifier();
    ASSERT_TRUE(waitUntil([&] { return hasEnded(*session); }, 8s));
    EXPECT_EQ(session->status(), RunStatus::succeeded());
    EXPECT_EQ(session->processOutputLog().text(), "script-done\n");
    ::kill(-group, SIGKILL);
}

// The terminal's line discipline turns a typed Ctrl-C into an interrupt of the script's
// group, as in a terminal window; a program that reads raw input gets the byte instead.
TEST(ScriptRunSessionLifecycleTest, TypedCtrlCInterruptsTheScript) {
    auto session =
        ScriptRunSession::create(ProjectScript{QStringLiteral("t"), {}}, PackageManager::npm);
    session->launchProcess(QString::fromUtf8(kTestChild),
                           {QStringLiteral("print"), QStringLiteral("started"),
                            QStringLiteral("sleep"), QStringLiteral("30")},
                           resolverEnvironment(), QDir::tempPath(), QStringLiteral("child"));
    ASSERT_TRUE(waitUntil([&] { return session->processOutputLog().text() == "started\n"; }));
    session->sendInput(QByteArray(1, ScriptRunSession::kInterruptByte));
    ASSERT_TRUE(waitUntil([&] { return hasEnded(*session); }, 10s));
    EXPECT_EQ(session->status(), RunStatus::failed(130));
    EXPECT_FALSE(session->stopRequested());
}

// This process's descriptors on a pseudo-terminal master.
std::set<int> terminalMasters() {
    std::set<int> masters;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error) == "/dev/ptmx")
            masters.insert(std::stoi(entry.path().filename().string()));
    }
    return masters;
}

// A terminal that refuses input (here its master swapped for a descriptor that can't be
// written): the failure is shown on the screen, not logged, and the run goes on.
TEST(ScriptRunSessionLifecycleTest, FailedInputIsShownOnTheScreenOnly) {
    const std::set<int> mastersBefore = terminalMasters();
    auto session = launchShellCommand(QStringLiteral("trap '' HUP; echo started; sleep 30"));
    ASSERT_TRUE(waitUntil([&] { return session->processOutputLog().text() == "started\n"; }));
    std::set<int> masters = terminalMasters();
    for (const int before : mastersBefore)
        masters.erase(before);
    ASSERT_EQ(masters.size(), 1u);
    const UniqueFd readOnly(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(::dup3(readOnly.get(), *masters.begin(), O_CLOEXEC), *masters.begin());

    session->sendInput(QByteArrayLiteral("y\n"));
    EXPECT_TRUE(session->screen().text().contains(
        QStringLiteral("Ploverkit couldn’t send input: Couldn’t send input to the script.")))
        << session->screen().text().toStdString();
    EXPECT_EQ(session->processOutputLog().text().find("couldn"), std::string::npos);
    EXPECT_EQ(session->status(), RunStatus::running());
    session->forceKill();
    EXPECT_TRUE(waitUntil([&] { return hasEnded(*session); }));
}

std::int64_t seqOutputSize(int last) {
    std::int64_t size = 0;
    for (int n = 1; n <= last; ++n)
        size += std::int64_t(std::to_string(n).size()) + 1;
    return size;
}

TEST(ScriptRunSessionLifecycleTest, LargeBurstArrivesCompleteAndInOrder) {
    constexpr int kLast = 300'000;
    auto session =
        ScriptRunSession::create(ProjectScript{QStringLiteral("seq"), {}}, PackageManager::npm);
    // A follower reading the log after each batch, as an agent does.
    std::int64_t cursor = 0;
    int expectedNext = 1;
    int linesToResynchronise = 0; // a possibly partial line, then one to start from
    bool inOrder = true;
    // The main thread shows output a slice at a time, so that other work gets its turn in
    // between; only the end of the run shows what is left at once.
    int batchesAboveASlice = 0;
    QObject::connect(session.get(), &ScriptRunSession::outputAppended, [&] {
        const ProcessOutputLog& log = session->processOutputLog();
        if (log.endOffset() - cursor > std::int64_t(OutputDrainScheduler::kSliceBytes) + 16)
            ++batchesAboveASlice;
        if (cursor < log.startOffset()) {
            // Trimmed before we read it: resynchronise at the next whole line.
            cursor = log.startOffset();
            linesToResynchronise = 2;
        }
        const std::string text = log.outputSince(cursor);
        cursor = log.endOffset();
        std::size_t begin = 0;
        while (begin < text.size()) {
            const std::size_t end = text.find('\n', begin);
            if (end == std::string::npos)
                break; // the test's lines always end before a batch does or in the next
            const std::string line = text.substr(begin, end - begin);
            if (linesToResynchronise > 0) {
                if (--linesToResynchronise == 0)
                    expectedNext = std::atoi(line.c_str()) + 1;
            } else if (line != std::to_string(expectedNext))
                inOrder = false;
            else
                ++expectedNext;
            if (!inOrder)
                break;
            begin = end + 1;
        }
        cursor -= std::int64_t(text.size() - begin);
    });
    session->launchProcess(QStringLiteral("/usr/bin/seq"),
                           {QStringLiteral("1"), QString::number(kLast)}, resolverEnvironment(),
                           QDir::tempPath(), QStringLiteral("seq"));
    ASSERT_TRUE(waitUntil([&] { return hasEnded(*session); }, 20s));
    EXPECT_EQ(session->status(), RunStatus::succeeded());
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(expectedNext, kLast + 1);
    EXPECT_LE(batchesAboveASlice, 1);

    // Every byte passed through the log (offsets are absolute), and what it keeps is the
    // exact end of the output.
    const ProcessOutputLog& log = session->processOutputLog();
    EXPECT_EQ(log.endOffset(), seqOutputSize(kLast));
    std::string expectedTail;
    for (int n = kLast; expectedTail.size() < log.text().size(); --n)
        expectedTail.insert(0, std::to_string(n) + "\n");
    EXPECT_TRUE(expectedTail.ends_with(log.text()));

    const QStringList lines = session->screen().text().split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 2000);
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(lines[lines.size() - 2000 + i], QString::number(kLast - 1999 + i));
}

// Tiny writes make the reader gather bytes for a moment between reads, and bulk output
// ends that again: nothing is lost or reordered either way.
TEST(ScriptRunSessionLifecycleTest, DribblesAndBulkBetweenThemArriveWhole) {
    const QString dribble =
        QStringLiteral("i=0; while [ $i -lt 300 ]; do printf '%s ' $i; i=$((i+1)); done;");
    auto session = launchShellCommand(
        dribble + QStringLiteral(" head -c 100000 /dev/zero | tr '\\0' x;") + dribble);
    ASSERT_TRUE(waitUntil([&] { return hasEnded(*session); }, 30s));
    EXPECT_EQ(session->status(), RunStatus::succeeded());
    std::string numbers;
    for (int i = 0; i < 300; ++i)
        numbers += std::to_string(i) + " ";
    EXPECT_EQ(session->processOutputLog().text(), numbers + std::string(100'000, 'x') + numbers);
}

TEST(ScriptRunSessionLifecycleTest, DestroyingARunningSessionLeavesNothingBehind) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const int descriptorsBefore = openDescriptorCount();
    const int threadsBefore = threadCount();
    pid_t child = -1;
    {
        auto session =
            launchShellCommand(QStringLiteral("echo started; sleep 30; touch done"), folder.path());
        ASSERT_TRUE(waitUntil([&] { return session->processOutputLog().text() == "started\n"; }));
        child = session->processIdentifier();
        session->screen().feed("\x1b[6n"); // an answer queued for the child, too
    }
    // The session sends no signal, but its terminal closes: the script is hung up, as a
    // terminal window's programs are when it closes, and reaped; it never finishes.
    EXPECT_TRUE(waitUntil([&] { return ::kill(child, 0) != 0; }, 10s));
    EXPECT_FALSE(isUnreapedChild(child));
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("done")));
    EXPECT_TRUE(waitUntil([&] { return threadCount() <= threadsBefore; }, 10s))
        << threadCount() << " threads, " << threadsBefore << " before";
    EXPECT_EQ(openDescriptorCount(), descriptorsBefore);
}

// A Ctrl-C that arrives while the shell is still handing the terminal to the command it
// forked can be lost, as it can be for a person typing; they press it again.
bool interruptUntilIdle(const ScriptRunSession& shell, const std::function<void()>& interrupt) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        interrupt();
        if (waitUntil([&] { return !shell.isRunningCommand(); }, 3s))
            return true;
    }
    return false;
}

TEST(ScriptRunSessionLifecycleTest, ShellTracksItsForegroundCommand) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    auto shell = ScriptRunSession::createTerminal(PackageManager::pnpm);
    EXPECT_EQ(shell->id(), QStringLiteral("ploverkit.terminal"));
    EXPECT_EQ(shell->kind(), ScriptRunSession::Kind::shell);
    EXPECT_EQ(shell->script().name, QStringLiteral("Terminal"));

    ScriptRunSession::Environment environment;
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    environment.insert(QStringLiteral("HOME"), home.path());
    shell->launchProcess(QStringLiteral("/bin/bash"), {QStringLiteral("-l")}, environment,
                         home.path(), QStringLiteral("the shell"));
    ASSERT_EQ(shell->status(), RunStatus::running());
    ASSERT_TRUE(waitUntil([&] { return !shell->processOutputLog().text().empty(); }))
        << shell->screen().text().toStdString() << "|" << shell->processOutputLog().text();

    // Idle at its prompt: a stop request does nothing.
    const auto generation = shell->promptGeneration();
    shell->stopRun();
    shell->interruptCommand();
    EXPECT_EQ(shell->promptGeneration(), generation);
    EXPECT_FALSE(shell->stopRequested());

    shell->sendInput("sleep 20\r");
    ASSERT_TRUE(waitUntil([&] { return shell->isRunningCommand(); }, 5s));
    EXPECT_TRUE(shell->commandStartedAt().has_value());
    EXPECT_EQ(shell->status(), RunStatus::running());

    ASSERT_TRUE(interruptUntilIdle(*shell, [&] { shell->interruptCommand(); }));
    EXPECT_FALSE(shell->commandStartedAt().has_value());
    EXPECT_EQ(shell->status(), RunStatus::running());
    EXPECT_FALSE(shell->stopRequested());

    shell->sendInput("sleep 20\r");
    ASSERT_TRUE(waitUntil([&] { return shell->isRunningCommand(); }, 5s));
    // For a shell, a stop request is a Ctrl-C to the command only.
    ASSERT_TRUE(interruptUntilIdle(*shell, [&] { shell->stopRun(); }));
    EXPECT_EQ(shell->status(), RunStatus::running());

    // Clearing an idle shell asks it to redraw its prompt.
    ASSERT_TRUE(waitUntil([&] { return !shell->screen().text().isEmpty(); }));
    shell->clearOutput();
    EXPECT_TRUE(shell->processOutputLog().text().empty());
    EXPECT_TRUE(waitUntil([&] { return !shell->screen().text().isEmpty(); }, 5s));

    shell->terminateShell();
    EXPECT_EQ(shell->status(), RunStatus::stopping());
    ASSERT_TRUE(waitUntil([&] { return hasEnded(*shell); }, 5s));
    EXPECT_EQ(shell->status(), RunStatus::stopped());
    EXPECT_FALSE(shell->isRunningCommand());
}

// Closing the project terminal hangs its shell up, which passes the hang-up on to its jobs,
// and kills what is left 1.5 s later: a job that ignores the hang-up (in a process group of
// its own, as every job of an interactive shell is) goes then too.
TEST(ScriptRunSessionLifecycleTest, ClosingTheShellEndsAJobThatIgnoresTheHangUp) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    auto shell = ScriptRunSession::createTerminal(PackageManager::npm);
    ScriptRunSession::Environment environment;
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    environment.insert(QStringLiteral("HOME"), home.path());
    shell->launchProcess(QStringLiteral("/bin/bash"), {QStringLiteral("-l")}, environment,
                         home.path(), QStringLiteral("the shell"));
    ASSERT_EQ(shell->status(), RunStatus::running());
    shell->sendInput(QByteArrayLiteral(
        R"((trap '' HUP; exec perl -e 'open(my $f, ">", "job.pid"); print $f $$; close $f; sleep 30') &)"
        "\r"));
    const pid_t job = pidWrittenTo(home.filePath(QStringLiteral("job.pid")));
    ASSERT_GT(job, 0) << shell->screen().text().toStdString();
    ASSERT_NE(::getpgid(job), shell->processIdentifier());

    shell->terminateShell();
    ASSERT_TRUE(waitUntil([&] { return hasEnded(*shell); }, 20s));
    EXPECT_EQ(shell->status(), RunStatus::stopped());
    EXPECT_FALSE(isLiveProcess(job)) << "the job outlived its closed shell";
    if (isLiveProcess(job))
        ::kill(job, SIGKILL);
}

} // namespace
} // namespace ploverkit::test
