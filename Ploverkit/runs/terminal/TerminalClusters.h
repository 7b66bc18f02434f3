#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ploverkit {

// Characters with combining marks (a base and its accents, emoji sequences) that share
// one cell. The grid stores an id; the marks live here, each distinct cluster once.
class TerminalClusters {
public:
    static constexpr std::size_t kMaxClusters = 65536;
    static constexpr std::size_t kMaxCodePoints = 16; // per cell; more marks are dropped

    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

    // The id of `codePoints` (cut to kMaxCodePoints), added when new; kNone when the
    // table is full.
    std::uint32_t intern(std::u32string_view codePoints);

    std::u32string_view at(std::uint32_t id) const {
        return id < entries_.size() ? std::u32string_view(entries_[id]) : std::u32string_view();
    }
    std::size_t size() const { return entries_.size(); }
    bool isFull() const { return entries_.size() >= kMaxClusters; }

    // Keeps only the clusters for which `keep(id)` said yes, renumbered; returns the map
    // from old id to new id (kNone for dropped ones).
    std::vector<std::uint32_t> compact(const std::vector<bool>& keep);

private:
    std::vector<std::u32string> entries_;
    std::unordered_map<std::u32string, std::uint32_t> ids_;
};

} // namespace ploverkit
