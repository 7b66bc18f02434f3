#include "Ploverkit/agent/server/ScriptAnnouncements.h"

#include "Ploverkit/base/ProgramText.h"

#include <algorithm>
#include <array>

namespace ploverkit {

namespace {

constexpr std::string_view kBlanks = " \t\r";
// U+2502, the frame pnpm and Bun draw to the left of a workspace script's lines.
constexpr std::string_view kFrame = "\xE2\x94\x82";
// U+2026, where pnpm cuts a command short at the terminal's width.
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
// A stream prefix ("packages/web dev:") is looked for only this far into a line.
constexpr std::size_t kLongestStreamPrefix = 512;

bool isBlank(char c) {
    return kBlanks.find(c) != std::string_view::npos;
}

// A braille pattern (U+2800 to U+28FF): what npm's and pnpm's spinners draw. When the
// spinner is wiped with cursor movements, which the plain output leaves out, its
// character stays in front of the next line.
bool startsWithSpinner(std::string_view text) {
    return text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xE2 &&
           static_cast<unsigned char>(text[1]) >= 0xA0 &&
           static_cast<unsigned char>(text[1]) <= 0xA3;
}

// `text` without the blanks and spinner characters in front.
std::string_view skippingLead(std::string_view text) {
    for (;;) {
        if (!text.empty() && isBlank(text.front()))
            text.remove_prefix(1);
        else if (startsWithSpinner(text))
            text.remove_prefix(3);
        else
            return text;
    }
}

// The text trimmed, with each run of blanks as one space: managers print a command's
// lines with their own spacing.
std::string collapsed(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    bool pendingSpace = false;
    for (const char c : text) {
        if (isBlank(c)) {
            pendingSpace = !result.empty();
            continue;
        }
        if (pendingSpace)
            result.push_back(' ');
        pendingSpace = false;
        result.push_back(c);
    }
    return result;
}

// Bun announces "npm run x", "yarn run x" and "pnpm run x" as "bun run x", and "npx y" and
// "pnpx y" as "bun x y", wherever they begin a word or a quotation.
std::string asBunAnnouncesIt(std::string_view command) {
    constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kRunners = {{
        {"npm run ", "bun run "},
        {"yarn run ", "bun run "},
        {"pnpm run ", "bun run "},
        {"npx ", "bun x "},
        {"pnpx ", "bun x "},
    }};
    std::string result;
    std::size_t position = 0;
    while (position < command.size()) {
        const bool wordStart =
            position == 0 ||
            std::string_view(" \t\n'\"").find(command[position - 1]) != std::string_view::npos;
        bool replaced = false;
        if (wordStart) {
            for (const auto& [runner, bun] : kRunners) {
                if (command.substr(position).starts_with(runner)) {
                    result += bun;
                    position += runner.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            result.push_back(command[position++]);
    }
    return result;
}

std::vector<std::string> linesOf(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        lines.emplace_back(text.substr(start, end - start));
        if (end == std::string_view::npos)
            return lines;
        start = end + 1;
    }
}

} // namespace

ScriptAnnouncements::ScriptAnnouncements(const std::vector<PackageScripts>& packages) {
    for (const PackageScripts& package : packages) {
        for (const auto& [script, command] : package.scripts)
            addScript(package, script, command);
        // Yarn's "> web" before the lines of each workspace package's script.
        if (!package.folder.empty() && !package.name.empty())
            add(Announcement{{"> " + package.name}, false, 0});
    }
    seen_.clear();
}

void ScriptAnnouncements::addScript(const PackageScripts& package, const std::string& script,
                                    const std::string& command) {
    const std::string_view text = trimmedBlanks(command);
    if (text.empty())
        return;
    const std::string folder = package.folder.empty() ? std::string(".") : package.folder;
    streamPrefixes_.insert(collapsed(folder + ' ' + script));

    std::vector<std::string> forms{std::string(text)};
    if (std::string bun = asBunAnnouncesIt(text); bun != text)
        forms.push_back(std::move(bun));
    for (const std::string& form : forms) {
        const std::vector<std::string> lines = linesOf(form);
        const std::vector<std::string> rest(lines.begin() + 1, lines.end());
        auto marked = [&](const std::string& lead, std::vector<std::string> following) {
            std::vector<std::string> all{lead + lines.front()};
            all.insert(all.end(), following.begin(), following.end());
            return all;
        };
        // npm: "> name@version script", then "> " before each line of the command.
        std::vector<std::string> npmCommand;
        for (const std::string& line : lines)
            npmCommand.push_back("> " + line);
        const std::string id = !package.name.empty() && !package.version.empty()
                                   ? package.name + '@' + package.version + ' '
                                   : std::string();
        std::vector<std::string> npmLines{"> " + id + script};
        npmLines.insert(npmLines.end(), npmCommand.begin(), npmCommand.end());
        add(Announcement{std::move(npmLines), true, 0});
        add(Announcement{std::move(npmCommand), true, 0});
        // pnpm, Yarn and Bun: "$ " before the first line, the others as they stand.
        add(Announcement{marked("$ ", rest), true, 3});
        // A workspace's runs: pnpm names the folder, Bun the package.
        const std::string pnpmLead = folder + ' ' + script + "$ ";
        add(Announcement{marked(pnpmLead, rest), true, pnpmLead.size() + 1});
        if (!package.name.empty()) {
            const std::string bunLead = package.name + ' ' + script + " $ ";
            add(Announcement{marked(bunLead, rest), true, bunLead.size() + 1});
        }
    }
}

void ScriptAnnouncements::add(Announcement announcement) {
    std::string key = announcement.takesArguments ? "+" : "-";
    for (std::string& line : announcement.lines) {
        line = collapsed(line);
        key += line;
        key.push_back('\n');
    }
    if (!seen_.insert(std::move(key)).second)
        return;
    // A cut line keeps at least the blanks-collapsed lead.
    announcement.shownWhenCut = std::min(announcement.shownWhenCut, announcement.lines[0].size());
    byFirstLine_[announcement.lines.front()].push_back(announcements_.size());
    announcements_.push_back(std::move(announcement));
}

std::string ScriptAnnouncements::bodyOf(std::string_view line) const {
    std::string_view text = skippingLead(line);
    if (text.starts_with(kFrame)) {
        text = skippingLead(text.substr(kFrame.size()));
    } else if (!streamPrefixes_.empty()) {
        const std::string_view head = text.substr(0, kLongestStreamPrefix);
        for (std::size_t colon = head.find(':'); colon != std::string_view::npos;
             colon = head.find(':', colon + 1)) {
            if (streamPrefixes_.contains(collapsed(head.substr(0, colon)))) {
                text = skippingLead(text.substr(colon + 1));
                break;
            }
        }
    }
    return collapsed(text);
}

bool ScriptAnnouncements::continues(const Under& under, const std::string& body) const {
    const Announcement& announcement = announcements_[under.announcement];
    const std::string& expected = announcement.lines[under.next];
    if (body == expected)
        return true;
    return under.next + 1 == announcement.lines.size() && announcement.takesArguments &&
           body.size() > expected.size() && body.starts_with(expected) &&
           body[expected.size()] == ' ';
}

bool ScriptAnnouncements::announces(const std::string& body, std::vector<Under>& under) const {
    std::vector<Under> next;
    bool announced = false;
    for (const Under& going : under) {
        if (!continues(going, body))
            continue;
        announced = true;
        if (going.next + 1 < announcements_[going.announcement].lines.size())
            next.push_back({going.announcement, going.next + 1});
    }
    if (const auto found = byFirstLine_.find(body); found != byFirstLine_.end()) {
        announced = true;
        for (const std::size_t index : found->second)
            if (announcements_[index].lines.size() > 1)
                next.push_back({index, 1});
    }
    // A one-line command followed by its arguments.
    for (std::size_t space = body.find(' '); !announced && space != std::string::npos;
         space = body.find(' ', space + 1)) {
        const auto found = byFirstLine_.find(std::string_view(body).substr(0, space));
        if (found == byFirstLine_.end())
            continue;
        for (const std::size_t index : found->second)
            if (announcements_[index].lines.size() == 1 && announcements_[index].takesArguments)
                announced = true;
    }
    // A first line cut short.
    if (!announced && body.ends_with(kEllipsis)) {
        const std::string_view stem =
            std::string_view(body).substr(0, body.size() - kEllipsis.size());
        for (auto found = byFirstLine_.lower_bound(stem);
             !announced && found != byFirstLine_.end() && found->first.starts_with(stem); ++found) {
            for (const std::size_t index : found->second) {
                const std::size_t shown = announcements_[index].shownWhenCut;
                if (shown > 0 && stem.size() >= shown)
                    announced = true;
            }
        }
    }
    under = std::move(next);
    return announced;
}

bool ScriptAnnouncements::mayBecomeAnnouncement(const std::string& body,
                                                const std::vector<Under>& under) const {
    if (body.empty())
        return true;
    for (const Under& going : under) {
        const std::string& expected = announcements_[going.announcement].lines[going.next];
        if (expected.starts_with(body) || body.starts_with(expected))
            return true;
    }
    if (const auto found = byFirstLine_.lower_bound(body);
        found != byFirstLine_.end() && found->first.starts_with(body))
        return true;
    // A whole first line, which its arguments may still follow.
    for (std::size_t end = body.find(' '); end != std::string::npos; end = body.find(' ', end + 1))
        if (byFirstLine_.contains(std::string_view(body).substr(0, end)))
            return true;
    std::vector<Under> ignored;
    return body.ends_with(kEllipsis) && announces(body, ignored);
}

std::vector<std::pair<std::size_t, std::size_t>>
ScriptAnnouncements::searchedRanges(std::string_view text) const {
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    std::size_t keptFrom = 0;
    const auto keepUpTo = [&](std::size_t end) {
        if (end > keptFrom)
            ranges.emplace_back(keptFrom, end);
    };
    if (announcements_.empty()) {
        keepUpTo(text.size());
        return ranges;
    }
    std::vector<Under> under;
    std::size_t position = 0;
    while (position < text.size()) {
        const std::size_t lineEnd = text.find('\n', position);
        const std::string body = bodyOf(text.substr(position, lineEnd - position));
        if (lineEnd == std::string_view::npos) {
            if (mayBecomeAnnouncement(body, under)) {
                keepUpTo(position);
                return ranges;
            }
            break;
        }
        // Blank lines, and a spinner's leftovers, neither announce nor interrupt.
        if (!body.empty() && announces(body, under)) {
            keepUpTo(position);
            keptFrom = lineEnd + 1;
        }
        position = lineEnd + 1;
    }
    keepUpTo(text.size());
    return ranges;
}

} // namespace ploverkit
