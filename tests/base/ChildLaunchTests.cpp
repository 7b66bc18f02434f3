// The one way children start: the script spawn, the login-shell probe and the detached
// application start all go through spawnChild.
#include "Ploverkit/base/ChildLaunch.h"
#include "Ploverkit/base/UniqueFd.h"
#include "support/TestPaths.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace ploverkit;

namespace {

// status stays -1 when the spawn fails and waitpid is never reached.
struct Finished {
    std::string output;
    int status = -1;
};

// Spawns the test child with `steps`, its standard output on a pipe, and waits for it.
Finished run(ChildLaunch& launch) {
    int ends[2];
    // Both ends are close-on-exec; only the copy made through copyOf reaches the child, as its
    // descriptor 1.
    EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    UniqueFd readEnd(ends[0]);
    UniqueFd writeEnd(ends[1]);
    launch.descriptors = {ChildDescriptor::opened("/dev/null", O_RDONLY, 0),
                          ChildDescriptor::copyOf(writeEnd.get(), 1),
                          ChildDescriptor::opened("/dev/null", O_WRONLY, 2)};
    const auto pid = spawnChild(launch);
    // Closing our write end lets read see end of file once the child exits; otherwise the loop
    // below would block forever.
    writeEnd.reset();
    Finished finished;
    if (!pid) {
        ADD_FAILURE() << "spawn failed: " << pid.error();
        return finished;
    }
    char buffer[4096];
    ssize_t count;
    while ((count = ::read(readEnd.get(), buffer, sizeof buffer)) > 0)
        finished.output.append(buffer, static_cast<std::size_t>(count));
    ::waitpid(*pid, &finished.status, 0);
    return finished;
}

std::string field(const std::string& output, const std::string& name) {
    const auto start = output.find(name + "=");
    if (start == std::string::npos)
        return {};
    const auto from = start + name.size() + 1;
    // The value runs up to the next space or newline, or to the end. A missing name gives "".
    return output.substr(from, output.find_first_of(" \n", from) - from);
}

} // namespace

TEST(ChildLaunch, TheChildGetsOnlyItsDescriptorsItsFolderAndItsOwnSession) {
    // A descriptor of ours without close-on-exec must not reach the child all the same.
    const UniqueFd leaky(::open("/dev/null", O_RDONLY));
    ASSERT_TRUE(leaky);
    ChildLaunch launch(test::kTestChild, {"ids", "fds"}, {"PLOVERKIT_CHILD=1"}, "/");
    const Finished finished = run(launch);
    ASSERT_TRUE(WIFEXITED(finished.status));
    EXPECT_EQ(WEXITSTATUS(finished.status), 0);
    EXPECT_NE(finished.output.find("fds=0,1,2\n"), std::string::npos) << finished.output;
    // A session id and group id equal to its own pid mean the child leads a new session and
    // process group.
    EXPECT_EQ(field(finished.output, "sid"), field(finished.output, "pid"));
    EXPECT_EQ(field(finished.output, "pgid"), field(finished.output, "pid"));

    ChildLaunch sameSession(test::kTestChild, {"ids"}, {});
    sameSession.newSession = false;
    // With newSession off, the child stays in this process's session.
    EXPECT_EQ(field(run(sameSession).output, "sid"), std::to_string(::getsid(0)));
}

TEST(ChildLaunch, AMissingProgramOrFolderFailsWithTheSystemError) {
    const ChildLaunch missingProgram("/nonexistent/program", {}, {});
    const auto noProgram = spawnChild(missingProgram);
    ASSERT_FALSE(noProgram);
    // The failure carries the errno value, here ENOENT both for the program and, below, for the
    // working folder.
    EXPECT_EQ(noProgram.error(), ENOENT);

    const ChildLaunch missingFolder(test::kTestChild, {}, {}, "/nonexistent/folder");
    const auto noFolder = spawnChild(missingFolder);
    ASSERT_FALSE(noFolder);
    EXPECT_EQ(noFolder.error(), ENOENT);
}
