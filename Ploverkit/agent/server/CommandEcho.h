#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ploverkit {

// The package manager's echo of a run's command at the top of its output: npm's lines
// "> command" (each line of a command of several), and pnpm's, Yarn's and Bun's "$ command"
// (its first line marked, the others as they stand). A wait for output looks past these
// lines, so that a pattern the command itself holds matches only once the program prints it.
class CommandEcho {
public:
    // No echo to look past for an empty command.
    explicit CommandEcho(std::string_view command);

    // The byte ranges [begin, end) of the plain output `text` to search: all of it but the
    // whole lines that echo the command (with their line feeds), and but an unfinished last
    // line that may still turn into such a line.
    std::vector<std::pair<std::size_t, std::size_t>> searchedRanges(std::string_view text) const;

private:
    bool isEchoLine(std::string_view line, std::size_t commandLine) const;
    bool mayBecomeEchoLine(std::string_view line, std::size_t commandLine) const;

    std::vector<std::string> lines_; // the command's lines, trimmed
};

} // namespace ploverkit
