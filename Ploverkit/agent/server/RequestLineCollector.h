#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ploverkit {

// Gathers one request line from the chunks a connection delivers, with the same rules as a
// blocking line read: the bytes before the first line feed are the line and the rest is
// dropped; a line still without its line feed after a chunk that takes it past the cap is
// too large (the chunk that ends a line is not measured).
class RequestLineCollector {
public:
    enum class Progress { needMore, complete, tooLarge };

    explicit RequestLineCollector(std::size_t cap)
        : cap_(cap) {}

    Progress add(std::string_view chunk);

    // The peer closed its end: the bytes so far are the line, or nothing when none came.
    std::optional<std::string> finish();

    // The line once `add` said complete.
    std::string takeLine() { return std::move(line_); }

private:
    std::size_t cap_;
    std::string line_;
};

} // namespace ploverkit
