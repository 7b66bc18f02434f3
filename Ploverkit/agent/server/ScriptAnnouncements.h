#pragma once

#include "Ploverkit/projects/WorkspacePackages.h"

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ploverkit {

// The lines with which package managers announce the scripts they start, before the
// program prints anything: npm's "> name@version script" and "> command" (each line of a
// command of several), pnpm's, Yarn's and Bun's "$ command", pnpm's "packages/web dev$
// command" and Bun's "web dev $ command" in a workspace, Yarn's "> web" before a workspace's
// script. The command may be followed by the arguments it was given, or cut short with "…",
// and Bun names its own runner where the command says "npm run" or "npx". The line may sit
// in a reporter's frame ("│ ") or behind pnpm's "packages/web dev: ", and may follow a
// spinner's leftover character.
//
// Only the exact forms of the scripts that the project's package.json files hold are
// announcements, so that a line a program prints that merely looks like one is still
// searched. A wait for output looks past them, so that a pattern that a command holds
// matches only once a program prints it.
class ScriptAnnouncements {
public:
    // Announces nothing.
    ScriptAnnouncements() = default;
    // The announcements of every script of `packages`; the first package is the project's.
    explicit ScriptAnnouncements(const std::vector<PackageScripts>& packages);

    // The byte ranges [begin, end) of the plain output `text` to search: all of it but the
    // whole lines that announce a script (with their line feeds), and but an unfinished last
    // line that may still turn into one.
    std::vector<std::pair<std::size_t, std::size_t>> searchedRanges(std::string_view text) const;

private:
    struct Announcement {
        // The lines in order, blanks collapsed.
        std::vector<std::string> lines;
        // Whether the last line may go on with the arguments the script was given.
        bool takesArguments = true;
        // When the first line may be cut short with "…": how much of it must show.
        std::size_t shownWhenCut = 0;
    };
    // An announcement whose line `next` would be the next one.
    struct Under {
        std::size_t announcement;
        std::size_t next;
    };

    void add(Announcement announcement);
    void addScript(const PackageScripts& package, const std::string& script,
                   const std::string& command);
    // The announcement text of a line: framing, spinner and stream prefix left out.
    std::string bodyOf(std::string_view line) const;
    // Reads one whole line; the announcements it goes on or starts are left in `under`.
    bool announces(const std::string& body, std::vector<Under>& under) const;
    bool mayBecomeAnnouncement(const std::string& body, const std::vector<Under>& under) const;
    bool continues(const Under& under, const std::string& body) const;

    std::vector<Announcement> announcements_;
    // The announcements by first line.
    std::map<std::string, std::vector<std::size_t>, std::less<>> byFirstLine_;
    std::set<std::string, std::less<>> seen_;
    // pnpm's "packages/web dev" before the lines of a workspace package's script.
    std::set<std::string, std::less<>> streamPrefixes_;
};

} // namespace ploverkit
