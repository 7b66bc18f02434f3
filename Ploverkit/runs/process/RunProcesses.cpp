/*
 * Collects a run's live processes from one table snapshot: it indexes every entry by parent, seeds
 * a stack with session members and remembered identities, then walks down to their descendants,
 * skipping ids already seen.
 */
#include "Ploverkit/runs/process/RunProcesses.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace ploverkit {

std::vector<ProcessIdentity> liveRunProcesses(const std::vector<ProcessEntry>& table, pid_t session,
                                              const std::vector<ProcessIdentity>& remembered) {
    std::unordered_multimap<pid_t, const ProcessEntry*> children;
    std::vector<const ProcessEntry*> pending;
    for (const ProcessEntry& entry : table) {
        children.emplace(entry.parent, &entry);
        // A session of 0 or 1 picks no one by session, leaving only the remembered processes.
        const bool inSession = session > 1 && entry.session == session;
        const bool wasRemembered =
            std::find(remembered.begin(), remembered.end(),
                      ProcessIdentity{entry.pid, entry.startTime}) != remembered.end();
        if (inSession || wasRemembered)
            pending.push_back(&entry);
    }

    std::vector<ProcessIdentity> live;
    std::unordered_set<pid_t> seen;
    while (!pending.empty()) {
        const ProcessEntry* entry = pending.back();
        pending.pop_back();
        // Ids 1 and below are never walked, so init's children are not pulled in; seen stops a
        // process reached twice.
        if (entry->pid <= 1 || !seen.insert(entry->pid).second)
            continue;
        // An ended process is still walked, so its children are found.
        if (!entry->hasEnded())
            live.push_back({entry->pid, entry->startTime});
        const auto [first, last] = children.equal_range(entry->pid);
        for (auto child = first; child != last; ++child)
            pending.push_back(child->second);
    }
    return live;
}

} // namespace ploverkit
