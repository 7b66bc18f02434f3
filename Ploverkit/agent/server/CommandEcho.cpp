/*
 * Splits a command into trimmed lines and scans output line by line for echoes of them. It returns
 * the byte ranges that lie between echo lines. searchedRanges tracks which command line the next
 * echo would show, checking each whole line with isEchoLine. An unfinished last line goes through
 * mayBecomeEchoLine, so a partly printed echo is held back until its line ends.
 */
#include "Ploverkit/agent/server/CommandEcho.h"

namespace ploverkit {

namespace {

constexpr std::string_view kBlanks = " \t\r";

std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    // A non-blank character exists here, so find_last_not_of cannot be npos. For example, " ab "
    // gives first 1, last 2 and length 2.
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::string_view leftTrimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kBlanks);
    return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

bool isMarker(char character) {
    return character == '>' || character == '$';
}

// Whether the unfinished `text` can still grow into `whole` followed by blanks.
bool mayGrowInto(std::string_view text, std::string_view whole) {
    // Shorter text must be a prefix of whole, as "np" is of "npm". Longer text must be whole
    // followed only by blanks.
    if (text.size() <= whole.size())
        return whole.starts_with(text);
    return text.starts_with(whole) &&
           text.substr(whole.size()).find_first_not_of(kBlanks) == std::string_view::npos;
}

} // namespace

CommandEcho::CommandEcho(std::string_view command) {
    const std::string_view text = trimmed(command);
    if (text.empty())
        return;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        // When end is npos, end - start wraps to a huge count and substr takes the rest, so the
        // last line needs no special case. An empty command line stays as an empty entry.
        lines_.emplace_back(trimmed(text.substr(start, end - start)));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
}

// The first line of the command always follows a marker; npm marks the later ones too.
bool CommandEcho::isEchoLine(std::string_view line, std::size_t commandLine) const {
    const std::string_view text = trimmed(line);
    const std::string& expected = lines_[commandLine];
    // A later line counts bare or after '>'. The first line needs '>' or '$'. Blanks after the
    // marker are trimmed, so "$  npm test" matches "npm test".
    if (commandLine > 0 && text == expected)
        return true;
    const bool marked =
        !text.empty() && (commandLine > 0 ? text.front() == '>' : isMarker(text.front()));
    return marked && trimmed(text.substr(1)) == expected;
}

bool CommandEcho::mayBecomeEchoLine(std::string_view line, std::size_t commandLine) const {
    const std::string_view text = leftTrimmed(line);
    const std::string& expected = lines_[commandLine];
    // An empty or blank-only tail may still become an echo, so it is held back.
    if (text.empty() || (commandLine > 0 && mayGrowInto(text, expected)))
        return true;
    return (commandLine > 0 ? text.front() == '>' : isMarker(text.front())) &&
           mayGrowInto(leftTrimmed(text.substr(1)), expected);
}

std::vector<std::pair<std::size_t, std::size_t>>
CommandEcho::searchedRanges(std::string_view text) const {
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    if (lines_.empty()) {
        if (!text.empty())
            ranges.emplace_back(0, text.size());
        return ranges;
    }
    std::size_t keptFrom = 0;
    std::size_t position = 0;
    std::size_t nextLine = 0; // the command's line that the next echo line would show
    const auto keepUpTo = [&](std::size_t end) {
        if (end > keptFrom)
            ranges.emplace_back(keptFrom, end);
    };
    while (position < text.size()) {
        const std::size_t lineEnd = text.find('\n', position);
        const std::string_view line = text.substr(position, lineEnd - position);
        if (lineEnd == std::string_view::npos) {
            // The unfinished last line is held back if it could continue the current sequence or
            // restart it at the command's first line.
            if (mayBecomeEchoLine(line, nextLine) || (nextLine > 0 && mayBecomeEchoLine(line, 0))) {
                keepUpTo(position);
                return ranges;
            }
            break;
        }
        // A line that does not continue the sequence resets it to the first command line. The
        // check below then retries it, so an echo printed again starts matching anew.
        if (!isEchoLine(line, nextLine))
            nextLine = 0;
        if (isEchoLine(line, nextLine)) {
            keepUpTo(position);
            keptFrom = lineEnd + 1;
            // After the last command line the sequence wraps to 0, so a two-line command echoed
            // twice is cut out both times.
            nextLine = nextLine + 1 < lines_.size() ? nextLine + 1 : 0;
        }
        position = lineEnd + 1;
    }
    keepUpTo(text.size());
    return ranges;
}

} // namespace ploverkit
