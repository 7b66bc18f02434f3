/*
 * Keeps one weak list of started processes, scripts and shells alike, told apart by
 * usesControllingTerminal. live() prunes expired entries and returns strong references of one
 * kind, which the calls then act on outside the lock. Scripts are checked against a single reading
 * of the process table; shells share one deadline.
 */
#include "Ploverkit/runs/process/StartedProcesses.h"

#include "Ploverkit/base/ThreadSafety.h"
#include "Ploverkit/runs/process/PKManagedProcess.h"

#include <algorithm>
#include <vector>

namespace ploverkit::startedProcesses {

namespace {

struct Registry {
    Mutex mutex;
    std::vector<std::weak_ptr<PKManagedProcess>> processes PLOVERKIT_GUARDED_BY(mutex);

    // The live process objects of the one kind, dropping the entries whose objects are gone.
    std::vector<std::shared_ptr<PKManagedProcess>> live(bool shells) {
        std::vector<std::shared_ptr<PKManagedProcess>> found;
        MutexLock lock(mutex);
        std::erase_if(processes, [&](const std::weak_ptr<PKManagedProcess>& weak) {
            auto process = weak.lock();
            if (!process)
                return true;
            // Entries of the other kind stay listed; only expired ones are erased.
            if (process->usesControllingTerminal() == shells)
                found.push_back(std::move(process));
            return false;
        });
        return found;
    }
};

Registry& registry() {
    static Registry shared;
    return shared;
}

} // namespace

void add(const std::weak_ptr<PKManagedProcess>& process) {
    Registry& shared = registry();
    MutexLock lock(shared.mutex);
    std::erase_if(shared.processes, [](const auto& weak) { return weak.expired(); });
    shared.processes.push_back(process);
}

bool anyScriptProcessLeft() {
    const auto scripts = registry().live(false);
    // With no scripts the process table is not read at all.
    if (scripts.empty())
        return false;
    // One reading of the process list serves every run.
    const std::vector<ProcessEntry> table = readProcessTable();
    return std::any_of(scripts.begin(), scripts.end(),
                       [&](const auto& process) { return process->hasLiveProcesses(table); });
}

void killScriptProcesses() {
    for (const auto& process : registry().live(false))
        process->killAllProcesses();
}

void endShellProcesses(std::chrono::milliseconds grace) {
    const auto shells = registry().live(true);
    // One deadline for all shells, so three shells together wait no longer than grace, not three
    // times grace.
    const auto deadline = std::chrono::steady_clock::now() + grace;
    for (const auto& shell : shells) {
        // A shell whose processes have not all ended by then is killed.
        if (!shell->waitForAllProcessesToEnd(deadline, grace))
            shell->killAllProcesses();
    }
}

} // namespace ploverkit::startedProcesses
