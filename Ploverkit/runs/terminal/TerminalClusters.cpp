/*
 * Interns clusters as dense ids: entries_ maps an id to its code points and ids_ maps them back,
 * both filled by intern and rebuilt together by compact.
 */
#include "Ploverkit/runs/terminal/TerminalClusters.h"

namespace ploverkit {

std::uint32_t TerminalClusters::intern(std::u32string_view codePoints) {
    std::u32string key(codePoints.substr(0, kMaxCodePoints));
    if (const auto found = ids_.find(key); found != ids_.end())
        return found->second;
    // The lookup comes first, so clusters already known still get their id once the table is full.
    if (isFull())
        return kNone;
    const auto id = static_cast<std::uint32_t>(entries_.size());
    entries_.push_back(key);
    ids_.emplace(std::move(key), id);
    return id;
}

std::vector<std::uint32_t> TerminalClusters::compact(const std::vector<bool>& keep) {
    std::vector<std::uint32_t> renumbered(entries_.size(), kNone);
    std::vector<std::u32string> kept;
    ids_.clear();
    for (std::size_t id = 0; id < entries_.size(); ++id) {
        // Ids past the end of keep count as dropped.
        if (id >= keep.size() || !keep[id])
            continue;
        renumbered[id] = static_cast<std::uint32_t>(kept.size());
        ids_.emplace(entries_[id], renumbered[id]);
        kept.push_back(std::move(entries_[id]));
    }
    entries_ = std::move(kept);
    return renumbered;
}

} // namespace ploverkit
