/*
 * Tests for PKManagedProcess, which runs a program on a pseudo-terminal, either directly or as a
 * session leader that takes the terminal as its controlling terminal (the `shell` flag). Each test
 * drives a real child, mostly the test helper kTestChild told what to do by its arguments, through
 * ChildUnderTest. The tests check exit and signal statuses, session and foreground groups,
 * inherited descriptors, input queuing, window sizes, signal errors and reaping. The small /proc
 * helpers here confirm from outside that processes ended or were reaped.
 */
#include "Ploverkit/runs/process/PKManagedProcess.h"
#include "ProcessTestSupport.h"
#include "support/TestPaths.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <signal.h>
#include <thread>
#include <unistd.h>

namespace ploverkit::test {
namespace {

// Builds the line the helper prints for a child whose process id, group id and session id are all
// `pid`, that is a child leading its own session and group.
std::string idsLine(pid_t pid) {
    const std::string id = std::to_string(pid);
    return "pid=" + id + " pgid=" + id + " sid=" + id;
}

// Polls every 20 ms until /proc has no entry for the process, which happens only once it has been
// reaped, not merely once it has exited.
bool procEntryGone(pid_t pid, std::chrono::seconds timeout = 15s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const std::string path = "/proc/" + std::to_string(pid);
    while (std::chrono::steady_clock::now() < deadline) {
        if (!std::filesystem::exists(path))
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

// While alive, the test process ignores SIGINT and SIGTERM and blocks them on this thread,
// which a child must not inherit.
class HostileSignalSettings {
public:
    // Ignores both signals and blocks them on the calling thread, saving the previous handlers and
    // mask so the destructor can put them back.
    HostileSignalSettings() {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGINT, &ignore, &oldInt_);
        ::sigaction(SIGTERM, &ignore, &oldTerm_);
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGINT);
        sigaddset(&blocked, SIGTERM);
        ::pthread_sigmask(SIG_BLOCK, &blocked, &oldMask_);
    }
    // Unblocks before restoring the handlers, in the reverse order of the constructor.
    ~HostileSignalSettings() {
        ::pthread_sigmask(SIG_SETMASK, &oldMask_, nullptr);
        ::sigaction(SIGINT, &oldInt_, nullptr);
        ::sigaction(SIGTERM, &oldTerm_, nullptr);
    }

private:
    // Previous settings, restored by the destructor.
    struct sigaction oldInt_ = {};
    struct sigaction oldTerm_ = {};
    sigset_t oldMask_ = {};
};

// Each case runs once without and once with the controlling terminal. A signalled child must
// report 128 plus the signal number (SIGINT 2 gives 130, SIGKILL 9 gives 137, SIGTERM 15 gives
// 143), which needs it to have undone the ignored and blocked settings it inherited.
TEST(PKManagedProcess, ReportsExitCodesAndTerminatingSignalsOnBothPaths) {
    struct Case {
        std::vector<std::string> steps;
        int signal; // 0: the child ends by itself
        int expected;
    };
    const std::vector<Case> cases = {
        {{"exit", "0"}, 0, 0},
        {{"print", "ready", "exit", "3"}, 0, 3},
        {{"print", "ready", "sleep", "30"}, SIGINT, 130},
        {{"print", "ready", "sleep", "30"}, SIGKILL, 137},
        {{"print", "ready", "sleep", "30"}, SIGTERM, 143},
    };
    // Kept alive for the whole test, so every child is started while SIGINT and SIGTERM are
    // ignored and blocked.
    const HostileSignalSettings hostile;
    std::vector<std::unique_ptr<ChildUnderTest>> children;
    // All ten children are started before any is checked, so they run at the same time.
    for (const bool shell : {false, true}) {
        for (const Case& item : cases) {
            children.push_back(std::make_unique<ChildUnderTest>(kTestChild, item.steps, shell));
            ASSERT_FALSE(children.back()->start());
            if (item.signal != 0) { // the others may well have ended already
                EXPECT_TRUE(children.back()->process->isRunning());
            }
        }
    }
    // Children were pushed in order, first the five direct starts and then the five with the
    // controlling terminal. For example, i = 7 maps to case 2 (SIGINT, 130) on the shell path.
    for (std::size_t i = 0; i < children.size(); ++i) {
        const Case& item = cases[i % cases.size()];
        ChildUnderTest& child = *children[i];
        SCOPED_TRACE("shell " + std::to_string(i >= cases.size()) + ", expecting " +
                     std::to_string(item.expected));
        // Waiting for "ready" makes sure the child is running its sleep before the signal is sent.
        if (item.signal != 0) {
            ASSERT_TRUE(child.waitForOutput("ready"));
            child.process->signalProcessGroup(item.signal);
            EXPECT_EQ(child.process->lastSignalError(), 0);
        }
        ASSERT_TRUE(child.waitForExit());
        // A signalled child must report 128 plus the signal number, as listed in the cases above.
        EXPECT_EQ(child.process->terminationStatus(), item.expected);
        EXPECT_FALSE(child.process->isRunning());
        // The handler runs once, after the end was recorded.
        EXPECT_EQ(child.statusSeenByHandler(), item.expected);
        EXPECT_FALSE(child.runningSeenByHandler());
        EXPECT_EQ(child.handlerCalls(), 1);
    }
}

// The helper prints its ids, checks its terminal, prints the terminal's foreground group and lists
// its open descriptors. Output lines end in "\r\n" because they pass through the terminal.
TEST(PKManagedProcess, ScriptLeadsASessionInTheForegroundOfItsTerminalWithOnlyStandardDescriptors) {
    int leaked[2];
    ASSERT_EQ(::pipe(leaked), 0); // deliberately not close-on-exec
    // Both pipe ends stay open across the start, so a child that inherited descriptors would list
    // 3 or higher, not just 0, 1 and 2.
    const UniqueFd leakedRead(leaked[0]), leakedWrite(leaked[1]);

    ChildUnderTest child(kTestChild, {"ids", "tty", "fg", "fds"});
    ASSERT_FALSE(child.start());
    const pid_t pid = child.process->processIdentifier();
    EXPECT_GT(pid, 0);
    EXPECT_EQ(child.process->processGroupIdentifier(), pid);
    ASSERT_TRUE(child.waitForExit());
    ASSERT_TRUE(child.waitForEndOfOutput());
    EXPECT_EQ(child.process->terminationStatus(), 0);
    const std::string output = child.output();
    EXPECT_NE(output.find(idsLine(pid)), output.npos) << output;
    EXPECT_NE(output.find("tty=ok"), output.npos) << output;
    EXPECT_NE(output.find("fg=" + std::to_string(pid)), output.npos) << output;
    EXPECT_NE(output.find("fds=0,1,2\r\n"), output.npos) << output;
}

// Standard input is closed for the duration, so any descriptor opened while starting may take
// number 0. The child must still see exactly 0, 1 and 2.
TEST(PKManagedProcess, ScriptKeepsItsStreamsWhenTheAppStartedWithoutStandardInput) {
    // Not valid when the test itself was started without standard input.
    const UniqueFd savedInput(::fcntl(0, F_DUPFD_CLOEXEC, 3));
    ::close(0);
    std::optional<ProcessError> error;
    std::string output;
    {
        ChildUnderTest child(kTestChild, {"fds"});
        error = child.start();
        // The output is taken only if the start and both waits succeed. The block ends the child
        // before descriptor 0 is restored.
        if (!error && child.waitForExit() && child.waitForEndOfOutput())
            output = child.output();
    }
    // Descriptor 0 may have gone to one of the process's own descriptors until now.
    if (savedInput) {
        // Puts the saved standard input back at 0; F_DUPFD_CLOEXEC kept the saved copy itself out
        // of children.
        ASSERT_EQ(::dup2(savedInput.get(), 0), 0);
    }
    ASSERT_FALSE(error);
    EXPECT_NE(output.find("fds=0,1,2\r\n"), std::string::npos) << output;
}

// Same as the script case, but on the shell path. The child keeps sleeping, so the foreground
// group can be checked while it runs.
TEST(PKManagedProcess, ShellLeadsASessionOnItsTerminal) {
    int leaked[2];
    ASSERT_EQ(::pipe(leaked), 0);
    const UniqueFd leakedRead(leaked[0]), leakedWrite(leaked[1]);

    ChildUnderTest child(kTestChild, {"ids", "tty", "fds", "fg", "print", "ready", "sleep", "30"},
                         true);
    // Before the start there is no terminal, which foregroundProcessGroup reports as -1.
    EXPECT_EQ(child.process->foregroundProcessGroup(), -1);
    ASSERT_FALSE(child.start());
    const pid_t pid = child.process->processIdentifier();
    EXPECT_EQ(child.process->processGroupIdentifier(), pid);
    ASSERT_TRUE(child.waitForOutput("ready"));
    const std::string output = child.output();
    EXPECT_NE(output.find(idsLine(pid)), output.npos) << output;
    EXPECT_NE(output.find("tty=ok"), output.npos) << output;
    EXPECT_NE(output.find("fds=0,1,2\r\n"), output.npos) << output;
    EXPECT_NE(output.find("fg=" + std::to_string(pid)), output.npos) << output;
    // Seen from the parent side, the foreground group is the child's own group.
    EXPECT_EQ(child.process->foregroundProcessGroup(), pid);

    child.process->signalProcessGroup(SIGKILL);
    ASSERT_TRUE(child.waitForExit());
    // After exit the foreground group is reported as -1 again.
    EXPECT_EQ(child.process->foregroundProcessGroup(), -1);
}

// An interactive shell with job control runs the command as a job in a new process group, which it
// puts in the foreground. The exit status comes from the shell's `exit 5`.
TEST(PKManagedProcess, ForegroundGroupFollowsAJobOfAnInteractiveShell) {
    ChildUnderTest child("/bin/sh", {"-i"}, true);
    ASSERT_FALSE(child.start());
    const pid_t shell = child.process->processIdentifier();
    // The sleep keeps the job in the foreground long enough for the polling loop below to see it.
    ASSERT_FALSE(child.process->sendInput("sleep 2; exit 5\n"));

    const auto deadline = std::chrono::steady_clock::now() + 15s;
    // 0 until the child has taken the terminal, then the shell's group, then the job's.
    pid_t job = shell;
    // Starting from `shell` makes the loop run at least once. It stops as soon as the foreground
    // group is neither 0 nor the shell's.
    while ((job == shell || job == 0) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
        job = child.process->foregroundProcessGroup();
    }
    EXPECT_GT(job, 0);
    EXPECT_NE(job, shell) << child.output();
    ASSERT_TRUE(child.waitForExit());
    // The shell's own exit code is reported unchanged.
    EXPECT_EQ(child.process->terminationStatus(), 5);
}

// On the shell path the start succeeds and the failure shows as the exit status, 126 for the
// folder and 127 for the file that cannot be executed.
TEST(PKManagedProcess, ShellThatCannotChangeFolderOrExecuteEndsWith126Or127) {
    ChildUnderTest badFolder(kTestChild, {"exit", "0"}, true, "/nonexistent-folder");
    ChildUnderTest notExecutable("/etc/passwd", {}, true);
    ASSERT_FALSE(badFolder.start());
    ASSERT_FALSE(notExecutable.start());
    ASSERT_TRUE(badFolder.waitForExit());
    ASSERT_TRUE(notExecutable.waitForExit());
    EXPECT_EQ(badFolder.process->terminationStatus(), 126);
    EXPECT_EQ(notExecutable.process->terminationStatus(), 127);
}

// On the direct path the same failures make start() itself return the errno. Nothing is left
// running, and the identifier and output descriptor stay at -1.
TEST(PKManagedProcess, ScriptThatCannotBeSpawnedFailsToStart) {
    struct Case {
        std::string program;
        std::string folder;
        int code;
    };
    const std::vector<Case> cases = {
        {kTestChild, "/nonexistent-folder", ENOENT},
        {"/nonexistent-program", "/", ENOENT},
        {"/etc/passwd", "/", EACCES},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.program + " in " + item.folder);
        ChildUnderTest child(item.program, {"exit", "0"}, false, item.folder);
        const auto error = child.start();
        ASSERT_TRUE(error);
        // A missing folder and a missing program both give ENOENT; a file without execute
        // permission gives EACCES.
        EXPECT_EQ(error->code, item.code);
        EXPECT_EQ(error->description, "Couldn’t start the package manager.");
        EXPECT_FALSE(child.process->isRunning());
        EXPECT_EQ(child.process->processIdentifier(), -1);
        EXPECT_EQ(child.process->outputDescriptor(), -1);
    }
}

// cat on the terminal copies input back. Ctrl-D then ends its input, and sending after the exit
// fails.
TEST(PKManagedProcess, InputRoundTripsThroughCat) {
    ChildUnderTest child("/bin/cat", {});
    ASSERT_FALSE(child.start());
    // An empty send to a running child returns no error.
    EXPECT_FALSE(child.process->sendInput(""));
    ASSERT_FALSE(child.process->sendInput("hello\n"));
    // Once echoed by the terminal, once written back by cat.
    ASSERT_TRUE(child.waitFor([](const std::string& output) {
        return output == "hello\r\nhello\r\n";
    })) << child.output();
    // "\x04" is the terminal's end-of-file character; at the start of a line it makes cat's read
    // return 0, so cat exits with 0.
    ASSERT_FALSE(child.process->sendInput("\x04"));
    ASSERT_TRUE(child.waitForExit());
    EXPECT_EQ(child.process->terminationStatus(), 0);
    EXPECT_TRUE(child.waitForEndOfOutput());

    // Once the child has ended, even an empty send reports EPIPE.
    for (const std::string_view bytes : {std::string_view("more"), std::string_view("")}) {
        const auto error = child.process->sendInput(bytes);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, EPIPE);
        EXPECT_EQ(error->description, "The script is no longer running.");
    }
}

// sendInput must queue input the child is not reading yet instead of blocking, and a later send
// must arrive after it.
TEST(PKManagedProcess, LargeInputNeverHoldsTheCallerUpAndArrivesInOrder) {
    // Within what may wait for a program that is not reading yet.
    constexpr std::size_t kSize = 200 * 1024;
    std::string input(kSize, '\0');
    for (std::size_t i = 0; i < kSize; ++i)
        input[i] = static_cast<char>('a' + (i / 7 + i) % 26);
    const std::string marker =
        (std::filesystem::temp_directory_path() / ("pk-reading-" + std::to_string(::getpid())))
            .string();
    std::filesystem::remove(marker);

    // The helper prints "ready", sleeps 2 s, creates the marker and only then reads kSize + 1
    // bytes: the input plus the "!" sent after it. The marker file is named after this test's pid.
    ChildUnderTest child(kTestChild, {"raw", "print", "ready", "sleep", "2", "touch", marker,
                                      "take", std::to_string(kSize + 1)});
    ASSERT_FALSE(child.start());
    ASSERT_TRUE(child.waitForOutput("ready\n"));
    ASSERT_FALSE(child.process->sendInput(input));
    // The child only starts reading after its pause: a blocking write could not have
    // returned before that.
    EXPECT_FALSE(std::filesystem::exists(marker));
    ASSERT_FALSE(child.process->sendInput("!")); // queued behind the rest

    ASSERT_TRUE(child.waitForExit(20s));
    EXPECT_EQ(child.process->terminationStatus(), 0);
    ASSERT_TRUE(child.waitForEndOfOutput());
    const std::string output = child.output();
    // The output is "ready\n" (6 bytes) followed by exactly what was read, so the input appears
    // once, unchanged and without "\r".
    ASSERT_EQ(output.size(), std::string("ready\n").size() + kSize + 1) << output.substr(0, 200);
    EXPECT_TRUE(output.substr(6) == input + "!") << "the input arrived out of order";
    std::filesystem::remove(marker);
}

// `stty size` prints rows then columns, so 132 columns by 40 rows reads "40 132". The `read` holds
// the second stty until the resize is done.
TEST(PKManagedProcess, WindowSizeIsGivenAtStartAndChangedWhileRunning) {
    ChildUnderTest child("/bin/sh", {"-c", "stty size; read line; stty size"});
    child.process->resizeTerminal(132, 40); // before the start: only the size to start with
    ASSERT_FALSE(child.start());
    // The size set before the start applies from the child's first stty.
    ASSERT_TRUE(child.waitForOutput("40 132\r\n")) << child.output();
    child.process->resizeTerminal(100, 30);
    EXPECT_EQ(child.process->terminalColumns(), 100);
    EXPECT_EQ(child.process->terminalRows(), 30);
    ASSERT_FALSE(child.process->sendInput("\n"));
    EXPECT_TRUE(child.waitForOutput("30 100\r\n")) << child.output();
    ASSERT_TRUE(child.waitForExit());
}

// lastSignalError holds the errno of the most recent signalProcessGroup, or 0 when it succeeded or
// when nothing was started.
TEST(PKManagedProcess, SignalOutcomesAreRecorded) {
    ChildUnderTest child(kTestChild, {"print", "ready", "sleep", "30"});
    child.process->signalProcessGroup(SIGKILL); // before the start: nothing to signal
    EXPECT_EQ(child.process->lastSignalError(), 0);

    ASSERT_FALSE(child.start());
    // 1000 is not a valid signal number, hence EINVAL.
    child.process->signalProcessGroup(1000);
    EXPECT_EQ(child.process->lastSignalError(), EINVAL);
    // Signal 0 only checks that the group exists, so a running child gives 0.
    child.process->signalProcessGroup(0);
    EXPECT_EQ(child.process->lastSignalError(), 0);

    child.process->signalProcessGroup(SIGKILL);
    ASSERT_TRUE(child.waitForExit());
    child.process->signalProcessGroup(SIGTERM);
    // Once the group has ended, there is no process to signal, hence ESRCH.
    EXPECT_EQ(child.process->lastSignalError(), ESRCH);
}

// Unlike procEntryGone, this also counts a zombie ('Z') or dead ('X') state as ended, and a stat
// file that cannot be read, so it works for processes this test does not reap.
bool processEnded(pid_t pid, std::chrono::seconds timeout = 15s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream stat(path);
        std::string pidField, name, state;
        // The third field of /proc/<pid>/stat is the one-letter process state.
        if (!(stat >> pidField >> name >> state) || state == "Z" || state == "X")
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

// The script starts a background copy of the helper and exits at once. The copy stays in the
// script's process group and keeps the terminal open.
TEST(PKManagedProcess, ChildThatOutlivesTheScriptStillGetsGroupSignalsAndHoldsTheOutputOpen) {
    // Ignoring the hang-up that the script's end sends to its group, as nohup does.
    const std::string lingering =
        "trap '' HUP; " + std::string(kTestChild) + " ids print started sleep 30 &";
    ChildUnderTest child("/bin/sh", {"-c", lingering});
    ASSERT_FALSE(child.start());
    ASSERT_TRUE(child.waitForExit());
    EXPECT_EQ(child.process->terminationStatus(), 0);
    ASSERT_TRUE(child.waitForOutput("started"));
    const std::string output = child.output();
    const auto idsAt = output.find("pid=");
    ASSERT_NE(idsAt, output.npos) << output;
    // The number after "pid=" (4 characters) is the background process's id.
    const pid_t outlived = std::stoi(output.substr(idsAt + 4));
    EXPECT_NE(output.find("pgid=" + std::to_string(child.process->processIdentifier())),
              output.npos)
        << output;

    // The output stays open while the outliving child holds the terminal; its owner can
    // end the reading itself.
    child.process->stopOutputReading();
    EXPECT_TRUE(child.waitForEndOfOutput());

    // The background process is still in the group, so a group signal reaches it even though the
    // script has ended.
    child.process->signalProcessGroup(SIGKILL);
    EXPECT_EQ(child.process->lastSignalError(), 0);
    EXPECT_TRUE(processEnded(outlived));
}

// What happens to a script's processes when the app dies: the master closes and the kernel
// hangs the terminal up. The script ends, and so does the rest of its group, even a member
// that had nothing to write.
TEST(PKManagedProcess, ClosingTheTerminalEndsTheWholeScript) {
    // `wait` keeps the script alive until its background member ends. The output is read here
    // directly, without a reader thread.
    const std::string server = std::string(kTestChild) + " ids print listening sleep 30 & wait";
    auto process = std::make_shared<PKManagedProcess>(
        "/bin/sh", std::vector<std::string>{"-c", server}, kChildEnvironment, "/");
    ASSERT_FALSE(process->start());
    const pid_t script = process->processIdentifier();
    std::string output;
    std::array<char, 512> buffer;
    while (output.find("listening") == output.npos) {
        const auto count = process->readOutput(buffer);
        ASSERT_GT(count, 0) << output;
        output.append(buffer.data(), std::size_t(count));
    }
    const auto idsAt = output.find("pid=");
    ASSERT_NE(idsAt, output.npos) << output;
    const pid_t member = std::stoi(output.substr(idsAt + 4));

    // Dropping the only owner releases the process. The script and its quiet background member
    // must then both end, and the script must also be reaped.
    process.reset();
    EXPECT_TRUE(processEnded(script));
    EXPECT_TRUE(processEnded(member));
    // processEnded also accepts a zombie, so this separately checks that the script was reaped.
    EXPECT_TRUE(procEntryGone(script));
}

// A child released before its exit must still be reaped. Its termination handler is not called.
TEST(PKManagedProcess, EveryChildIsReapedEvenWhenReleasedFirst) {
    pid_t handled = -1;
    {
        ChildUnderTest child(kTestChild, {"exit", "0"});
        ASSERT_FALSE(child.start());
        handled = child.process->processIdentifier();
        ASSERT_TRUE(child.waitForExit());
    }
    EXPECT_TRUE(procEntryGone(handled));

    bool handlerCalled = false;
    auto released = std::make_shared<PKManagedProcess>(
        kTestChild, std::vector<std::string>{"sleep", "0.3"}, kChildEnvironment, "/");
    released->setTerminationHandler([&](PKManagedProcess&) { handlerCalled = true; });
    ASSERT_FALSE(released->start());
    const pid_t orphan = released->processIdentifier();
    // The child is still in its 0.3 s sleep when its owner lets it go.
    released.reset();
    EXPECT_TRUE(procEntryGone(orphan));
    EXPECT_FALSE(handlerCalled);
}

} // namespace
} // namespace ploverkit::test
