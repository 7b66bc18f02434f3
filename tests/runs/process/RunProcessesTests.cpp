#include "Ploverkit/runs/process/RunProcesses.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <ostream>

namespace ploverkit::test {
namespace {

// A run whose first process is 100 (its session), and the rest of a small system:
//   100 npm ─ 101 sh ─ 102 perl, moved to a group of its own (still session 100)
//                   └ 103 node, started a session of its own (103) ─ 104 its worker
//   105 a daemon that left the run's session and lost its parent long ago (session 105)
//   106 a zombie of the run
//   200 another terminal's shell (session 200) ─ 201 its child
const std::vector<ProcessEntry> kSystem = {
    {1, 0, 1, 'S', 1},         {100, 1, 100, 'S', 500},   {101, 100, 100, 'S', 510},
    {102, 101, 100, 'S', 520}, {103, 101, 103, 'S', 530}, {104, 103, 103, 'R', 540},
    {105, 1, 105, 'S', 550},   {106, 100, 100, 'Z', 560}, {200, 1, 200, 'S', 100},
    {201, 200, 200, 'S', 110},
};

std::vector<pid_t> pids(std::vector<ProcessIdentity> found) {
    std::vector<pid_t> result;
    for (const ProcessIdentity& process : found)
        result.push_back(process.pid);
    std::sort(result.begin(), result.end());
    return result;
}

struct MembershipCase {
    const char* name;
    std::vector<ProcessEntry> system;
    pid_t session;
    std::vector<ProcessIdentity> remembered;
    std::vector<pid_t> expected;
};

void PrintTo(const MembershipCase& test, std::ostream* out) {
    *out << test.name;
}

class RunProcessesTest : public ::testing::TestWithParam<MembershipCase> {};

TEST_P(RunProcessesTest, FindsTheLiveProcessesOfTheRun) {
    const MembershipCase& test = GetParam();
    EXPECT_EQ(pids(liveRunProcesses(test.system, test.session, test.remembered)), test.expected);
}

std::vector<ProcessEntry> without(pid_t gone) {
    std::vector<ProcessEntry> system = kSystem;
    std::erase_if(system, [&](const ProcessEntry& entry) { return entry.pid == gone; });
    return system;
}

// When sh (101) ends, node (103, a session of its own) is adopted by init: only the
// memory of it keeps it the run's. A process that took a remembered id is not it.
std::vector<ProcessEntry> nodeOrphaned() {
    std::vector<ProcessEntry> system = without(101);
    for (ProcessEntry& entry : system)
        if (entry.pid == 103 || entry.pid == 102)
            entry.parent = 1;
    return system;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunProcessesTest,
    ::testing::Values(
        MembershipCase{"SessionMembersWhateverTheirGroupAndDescendantsInSessionsOfTheirOwn",
                       kSystem,
                       100,
                       {},
                       {100, 101, 102, 103, 104}},
        MembershipCase{
            "FirstProcessEndedTheRestStillFound", without(100), 100, {}, {101, 102, 103, 104}},
        MembershipCase{
            "OrphanInASessionOfItsOwnIsLostWithoutMemory", nodeOrphaned(), 100, {}, {100, 102}},
        MembershipCase{"RememberedOrphanIsFoundWithWhatItStarted",
                       nodeOrphaned(),
                       100,
                       {{103, 530}},
                       {100, 102, 103, 104}},
        MembershipCase{"RememberedIdTakenByAnotherProcessIsNotIt",
                       nodeOrphaned(),
                       100,
                       {{103, 999}},
                       {100, 102}},
        MembershipCase{
            "SessionIdNoLongerTheRunsFindsOnlyTheRemembered", kSystem, 0, {{103, 530}}, {103, 104}},
        MembershipCase{"NothingOfAnotherSession", kSystem, 200, {}, {200, 201}},
        MembershipCase{"NoSessionNoMemoryNothing", kSystem, 0, {}, {}}),
    [](const auto& test) { return std::string(test.param.name); });

} // namespace
} // namespace ploverkit::test
