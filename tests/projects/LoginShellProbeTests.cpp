/*
 * Tests the resolver's login-shell PATH probe. Most cases write a shell script into a temporary
 * folder, pass its path as SHELL in a small environment to probeLoginShellPath, and check the PATH
 * it reports or that it reports none. The probe calls the shell with "-lc" and a command, so
 * scripts run eval "$2" to print the marker line after changing PATH. Other cases check how the
 * shell process is started and stopped: its session, its descriptors, killing its group at the
 * time bound, and not waiting for background children that hold its output. The last test calls
 * pathFromProbeOutput directly on raw bytes.
 */
#include "Ploverkit/projects/ToolResolver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using ploverkit::ToolResolver;
using namespace std::chrono_literals;

namespace {

// The command the probe is expected to pass as the shell's second argument. The first test exports
// it as EXPECTED_COMMAND, and the script exits 4 if "$2" differs.
const QString kExpectedCommand = QStringLiteral("printf '\\n__PLOVERKIT_PATH__%s\\n' \"$PATH\"");

// A stand-in login shell: a script in a temporary folder, used as SHELL.
class LoginShellProbeTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    QString path(const QString& name) const { return folder.path() + "/" + name; }

    // Failures here are EXPECTs, not ASSERTs, so a broken script still reaches the probe, and the
    // test fails there.
    QString writeShell(const QString& body, const QString& name = "shell") {
        const QString shellPath = path(name);
        QFile file(shellPath);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(("#!/bin/sh\n" + body).toUtf8());
        file.close();
        EXPECT_TRUE(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ExeOwner));
        return shellPath;
    }

    // PROBE_DIR lets scripts write pids into the test's folder. PATH holds only system folders, so
    // commands such as sleep, ls and grep resolve.
    QMap<QString, QString> environmentWithShell(const QString& shell) const {
        return {{"SHELL", shell}, {"PATH", "/usr/bin:/bin"}, {"PROBE_DIR", folder.path()}};
    }

    std::optional<QString>
    probe(const QString& body,
          std::chrono::milliseconds bound = ToolResolver::kLoginShellProbeBound) {
        return ToolResolver::probeLoginShellPath(environmentWithShell(writeShell(body)), bound);
    }

    // Returns -1 when the script never wrote the file, which the ASSERT_GT(…, 0) checks in the
    // tests catch.
    qint64 readPid(const QString& name) const {
        QFile file(path(name));
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        return file.readAll().trimmed().toLongLong();
    }

    QTemporaryDir folder;
};

// Gone, or a zombie waiting for whoever inherited it: either way no longer running.
bool hasStopped(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    // The command name in /proc/PID/stat is in parentheses and may itself hold ')', so the last
    // ')' is searched for. The state letter comes after one space. For example, in "42 (sh) Z 1",
    // ')' is at 6 and the state is at 8.
    const qsizetype afterName = text.lastIndexOf(')');
    return afterName >= 0 && text.mid(afterName + 2, 1) == "Z";
}

bool stopsWithin(qint64 pid, int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    // Polls every 20 ms. It returns false only after more than `milliseconds` have passed with the
    // process still running.
    while (!hasStopped(pid)) {
        if (timer.elapsed() > milliseconds)
            return false;
        QThread::msleep(20);
    }
    return true;
}

} // namespace

TEST_F(LoginShellProbeTest, ReportsThePathLineAmidTheProfilesNoise) {
    QMap<QString, QString> environment = environmentWithShell(writeShell(R"(
echo "Welcome back"
echo "not a path line: __PLOVERKIT_PATH__/wrong"
printf 'a partial line'
[ "$1" = "-lc" ] || exit 3
[ "$2" = "$EXPECTED_COMMAND" ] || exit 4
# Standard input is empty: a profile that reads it must not wait.
if read -r answer; then exit 5; fi
PATH=/opt/homebrew/bin:/usr/bin
eval "$2"
echo "__PLOVERKIT_PATH__/only/the/first/counts"
echo "Goodbye"
)"));
    // The noise covers a fake marker that doesn't start a line, a partial line ended by the
    // command's leading "\n", and a later marker line that must be ignored. The `read` check shows
    // standard input is empty.
    environment.insert("EXPECTED_COMMAND", kExpectedCommand);
    EXPECT_EQ(ToolResolver::probeLoginShellPath(environment), "/opt/homebrew/bin:/usr/bin");
}

TEST_F(LoginShellProbeTest, ShellGetsItsOwnSessionAndNoDescriptorOfOurs) {
    int leaked[2];
    // The pipe is inherited across exec unless the probe closes it. The script looks for its inode
    // in its own /proc fd links and exits 6 if found.
    ASSERT_EQ(::pipe(leaked), 0); // deliberately not close-on-exec
    struct stat leakedStatus {};
    ASSERT_EQ(::fstat(leaked[1], &leakedStatus), 0);
    // Fields 5 and 6 of /proc/self/stat are the process group and session. The script exits 7
    // unless both equal its own pid. "$2" is saved first because `set --` overwrites the
    // positional parameters.
    const std::optional<QString> result = probe(QStringLiteral(R"(
command="$2"
ls -l /proc/$$/fd/ | grep -q 'pipe:\[%1\]' && exit 6
read -r stat < /proc/$$/stat
set -- $stat
[ "$5" = "$$" ] && [ "$6" = "$$" ] || exit 7
PATH=/checked
eval "$command"
)")
                                                    .arg(leakedStatus.st_ino));
    ::close(leaked[0]);
    ::close(leaked[1]);
    EXPECT_EQ(result, "/checked");
}

TEST_F(LoginShellProbeTest, FailingOrSilentShellsGiveNoPath) {
    const struct {
        const char* name;
        const char* body;
    } cases[] = {
        {"nonzero exit", "eval \"$2\"; exit 1"},
        {"killed by a signal", "eval \"$2\"; kill -9 $$"},
        {"no marker line", "echo /usr/bin:/bin"},
        {"marker not at a line start", "echo x__PLOVERKIT_PATH__/usr/bin"},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(probe(testCase.body), std::nullopt) << testCase.name;

    // An empty PATH gives an empty but present result, unlike the nullopt cases above.
    EXPECT_EQ(probe("PATH=; export PATH; printf '__PLOVERKIT_PATH__%s\\n' \"\""), QString())
        << "an empty PATH is still an answer";
}

TEST_F(LoginShellProbeTest, UnusableShellGivesNoPathWithoutTryingAnother) {
    const QString notExecutable = writeShell("eval \"$2\"", "plain");
    ASSERT_TRUE(
        QFile::setPermissions(notExecutable, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    ASSERT_TRUE(QDir().mkpath(path("folder")));
    // Each unusable value gives nullopt: a missing file, a folder, a file without execute
    // permission, and an empty SHELL. The next test shows that an unset SHELL behaves differently.
    for (const QString& shell : {path("missing"), path("folder"), notExecutable, QString()})
        EXPECT_EQ(ToolResolver::probeLoginShellPath(environmentWithShell(shell)), std::nullopt)
            << shell.toStdString();
}

TEST_F(LoginShellProbeTest, UnsetShellFallsBackToASystemShell) {
    // Some system shell exists on every machine this runs on; with an empty home its
    // profile is the system's own.
    const std::optional<QString> result =
        ToolResolver::probeLoginShellPath({{"PATH", "/usr/bin:/bin"}, {"HOME", folder.path()}});
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->isEmpty());
}

TEST_F(LoginShellProbeTest, HangingShellIsKilledWithItsGroupAtTheBound) {
    QElapsedTimer timer;
    timer.start();
    // The marker is printed, yet the result is nullopt: the shell is still running at the 500 ms
    // bound. Both the shell and its background sleep must then stop, which shows the whole group
    // was killed. A zombie counts as stopped.
    const std::optional<QString> result = probe(R"(
sleep 1000 &
echo $! > "$PROBE_DIR/background"
echo $$ > "$PROBE_DIR/shell"
eval "$2"
sleep 1000
)",
                                                500ms);
    const qint64 elapsed = timer.elapsed();
    EXPECT_EQ(result, std::nullopt);
    EXPECT_LT(elapsed, 8000);

    const qint64 shell = readPid("shell");
    const qint64 background = readPid("background");
    ASSERT_GT(shell, 0);
    ASSERT_GT(background, 0);
    EXPECT_TRUE(stopsWithin(shell, 5000));
    EXPECT_TRUE(stopsWithin(background, 5000));
}

TEST_F(LoginShellProbeTest, BackgroundProcessHoldingTheOutputDoesNotHoldTheProbe) {
    QElapsedTimer timer;
    timer.start();
    // The shell exits at once, but the background sleep keeps the output pipe open. The probe must
    // answer without waiting for the pipe to close. The sleep is killed afterwards so it doesn't
    // outlive the test.
    const std::optional<QString> result = probe(R"(
sleep 1000 &
echo $! > "$PROBE_DIR/background"
PATH=/after/exit
eval "$2"
)");
    const qint64 elapsed = timer.elapsed();
    const qint64 background = readPid("background");
    if (background > 0)
        ::kill(static_cast<pid_t>(background), SIGKILL);
    EXPECT_EQ(result, "/after/exit");
    EXPECT_LT(elapsed, 8000);
}

TEST(LoginShellProbeOutput, FirstLineStartingWithTheMarkerGivesThePath) {
    const struct {
        QByteArray output;
        std::optional<QString> path;
    } cases[] = {
        {"hello\n\n__PLOVERKIT_PATH__/a:/b\n", QString("/a:/b")},
        {"\r\n__PLOVERKIT_PATH__/a\r\n__PLOVERKIT_PATH__/b\n", QString("/a")},
        {"bad \xff\xfe bytes\n__PLOVERKIT_PATH__/caf\xc3\xa9\n", QString("/caf\u00e9")},
        {"__PLOVERKIT_PATH__", QString()},
        {" __PLOVERKIT_PATH__/a\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(ToolResolver::pathFromProbeOutput(testCase.output), testCase.path)
            << testCase.output.toStdString();
}
