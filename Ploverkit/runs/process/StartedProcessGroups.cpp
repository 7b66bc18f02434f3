/*
 * Keeps a process-wide list of weak references to started processes behind one mutex. Each call
 * first drops expired entries; the queries copy out strong references, so groupHasMembers and
 * signalProcessGroup run outside the lock while the objects are kept alive.
 */
#include "Ploverkit/runs/process/StartedProcessGroups.h"

#include "Ploverkit/runs/process/PKManagedProcess.h"

#include <algorithm>
#include <csignal>
#include <mutex>
#include <vector>

namespace ploverkit::startedProcessGroups {

namespace {

std::mutex& registryMutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<std::weak_ptr<PKManagedProcess>>& registry() {
    static std::vector<std::weak_ptr<PKManagedProcess>> processes;
    return processes;
}

// The live processes, dropping the entries whose objects are gone. Under the lock.
std::vector<std::shared_ptr<PKManagedProcess>> liveProcesses() {
    auto& processes = registry();
    std::vector<std::shared_ptr<PKManagedProcess>> live;
    std::erase_if(processes, [&](const std::weak_ptr<PKManagedProcess>& weak) {
        auto process = weak.lock();
        if (!process)
            return true;
        live.push_back(std::move(process));
        return false;
    });
    return live;
}

} // namespace

void add(const std::weak_ptr<PKManagedProcess>& process) {
    std::lock_guard lock(registryMutex());
    // Pruning on each add keeps the list from growing with ended runs.
    liveProcesses();
    registry().push_back(process);
}

bool anyHaveMembers() {
    std::vector<std::shared_ptr<PKManagedProcess>> live;
    {
        std::lock_guard lock(registryMutex());
        // Queried after the lock is released, so add calls from other threads are not held up
        // meanwhile.
        live = liveProcesses();
    }
    return std::any_of(live.begin(), live.end(),
                       [](const auto& process) { return process->groupHasMembers(); });
}

void killAll() {
    std::vector<std::shared_ptr<PKManagedProcess>> live;
    {
        std::lock_guard lock(registryMutex());
        live = liveProcesses();
    }
    for (const auto& process : live)
        if (process->groupHasMembers())
            process->signalProcessGroup(SIGKILL);
}

} // namespace ploverkit::startedProcessGroups
