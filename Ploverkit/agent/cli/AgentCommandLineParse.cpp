// Turning command-line words into an agent request.
#include "Ploverkit/agent/cli/AgentCommandLine.h"
#include "Ploverkit/agent/cli/UnicodeCase.h"
#include "Ploverkit/agent/wire/AgentErrorText.h"
#include "Ploverkit/agent/wire/AgentLimits.h"
#include "Ploverkit/agent/wire/CLocaleNumber.h"
#include "Ploverkit/agent/wire/WellFormedText.h"
#include "Ploverkit/base/HomeFolder.h"

#include <algorithm>
#include <cmath>

namespace ploverkit::AgentCommandLine {

namespace {

UsageError usage(std::string message) {
    return UsageError{std::move(message)};
}

// Accepts any finite, non-negative number the C-locale reader takes and clamps it to
// kLongestWaitSeconds. NaN, infinities and negatives give no value.
std::optional<double> readWaitSeconds(const std::string& word) {
    const auto value = numberInCLocale(word);
    if (!value || !std::isfinite(*value) || *value < 0)
        return std::nullopt;
    // + 0.0 turns a negative zero into zero.
    return std::min(*value + 0.0, double(kLongestWaitSeconds));
}

// A decimal whole number of at least 1 with an optional sign, capped at 2,000; a number
// too large for any integer is still a number of lines, so it gives the cap too.
std::optional<std::int64_t> readLineCount(const std::string& word) {
    std::string_view digits = word;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // All zeros, including "-0" and "000", give no value, and so does any other negative number.
    // Leading zeros are skipped: "+0042" reads as 42.
    const auto firstNonZero = digits.find_first_not_of('0');
    if (firstNonZero == std::string_view::npos || negative)
        return std::nullopt;
    digits.remove_prefix(firstNonZero);
    // Five or more significant digits is at least 10000, which is past the cap. Returning early
    // also keeps the loop below from overflowing on "12345678901234567890".
    if (digits.size() > 4)
        return kOutputTailMaxLines;
    std::int64_t value = 0;
    for (char c : digits)
        value = value * 10 + (c - '0');
    return std::min(value, kOutputTailMaxLines);
}

// What the options left for the command to finish.
struct ParsedWords {
    // The last --project given wins; with none, the commands that need a project use the current
    // folder.
    std::optional<std::string> projectOption;
    std::vector<std::string> positional;
    // Named keys in the order given, already lowercased and checked against namedKeyBytes.
    std::vector<std::string> keys;
    bool pressEnter = true;
};

// Checks the positional words against what the command allows, then fills in the project, script,
// text and keys. It runs after every option has been read.
Expected<Invocation, UsageError> finish(Invocation invocation, const ParsedWords& words,
                                        const CurrentFolder& currentFolder) {
    AgentRequest& request = invocation.request;
    const auto& positional = words.positional;
    const std::string command(agentCommandWord(request.command));
    // The folder `path` names (the current folder itself when none is given). Only a path
    // that needs the current folder fails when it cannot be read.
    auto resolved =
        [&](const std::optional<std::string>& path) -> Expected<std::string, UsageError> {
        // A path that is absolute after tilde expansion is resolved against "/", so it works even
        // when the current folder could not be read. For example, "~/app" gives the home folder
        // followed by "/app".
        if (path && expandTilde(*path).starts_with('/'))
            return resolveFolderPath(*path, "/");
        if (!currentFolder)
            return unexpected(UsageError{currentFolder.error(), false});
        // With no path, the current folder is resolved against itself, which only standardizes it.
        // With the current folder "/home/a", the path "app" gives "/home/a/app".
        return resolveFolderPath(path.value_or(*currentFolder), *currentFolder);
    };
    auto setProject = [&](const std::optional<std::string>& path) -> Expected<void, UsageError> {
        auto folder = resolved(path);
        if (!folder)
            return unexpected(std::move(folder).error());
        // Refused here, as the words name it; from the current folder, the folder is the
        // reason alone, as an unreadable one is.
        if (!isWellFormedUtf8(*folder))
            return unexpected(
                UsageError{folderPathNotUtf8Message(*folder), path && !isWellFormedUtf8(*path)});
        request.project = std::move(folder).value();
        return {};
    };
    // A name that isn't UTF-8 would arrive with its bytes replaced, naming another script.
    auto checkScriptName = [&]() -> Expected<void, UsageError> {
        if (isWellFormedUtf8(positional.front()))
            return {};
        return unexpected(usage("The script name “" +
                                withMalformedBytesVisible(positional.front()) +
                                "” isn’t valid UTF-8."));
    };

    switch (request.command) {
    case AgentRequest::Command::status:
        if (!positional.empty())
            return unexpected(usage("status takes no script name."));
        // status sends a project only when --project was given; otherwise request.project is left
        // as it was.
        if (words.projectOption)
            if (auto set = setProject(words.projectOption); !set)
                return unexpected(std::move(set).error());
        break;
    case AgentRequest::Command::open:
        if (positional.size() > 1)
            return unexpected(usage("open takes one folder."));
        // For open, --project takes precedence over a positional folder. With neither, the current
        // folder is opened.
        if (auto set = setProject(words.projectOption  ? words.projectOption
                                  : positional.empty() ? std::nullopt
                                                       : std::optional(positional.front()));
            !set)
            return unexpected(std::move(set).error());
        break;
    case AgentRequest::Command::run:
    case AgentRequest::Command::restart:
    case AgentRequest::Command::stop:
    case AgentRequest::Command::output:
    case AgentRequest::Command::wait:
        if (positional.empty())
            return unexpected(usage("Name the script, as in “ploverkit " + command + " dev”."));
        if (positional.size() > 1)
            return unexpected(usage(command + " takes one script name."));
        // The script name is checked before the project, so a malformed name is reported even when
        // the current folder is unreadable.
        if (auto checked = checkScriptName(); !checked)
            return unexpected(std::move(checked).error());
        // Passing no --project means the project comes from the current folder, which must then be
        // readable.
        if (auto set = setProject(words.projectOption); !set)
            return unexpected(std::move(set).error());
        request.script = positional.front();
        break;
    case AgentRequest::Command::input: {
        if (positional.empty())
            return unexpected(usage("Name the script to type into."));
        std::string text;
        // Every word after the script name is joined with single spaces: "input dev npm test"
        // types "npm test".
        for (std::size_t i = 1; i < positional.size(); ++i)
            text += (i > 1 ? " " : "") + positional[i];
        std::vector<std::string> keys = words.keys;
        // Enter goes after any --key keys unless --no-enter was given. That is why "input dev"
        // alone passes the empty check below.
        if (words.pressEnter)
            keys.emplace_back("enter");
        if (text.empty() && keys.empty())
            return unexpected(usage("Give some text or keys to type."));
        if (auto checked = checkScriptName(); !checked)
            return unexpected(std::move(checked).error());
        // Typed with its bytes replaced, the text would not be what was given.
        if (!isWellFormedUtf8(text))
            return unexpected(usage("The text to type isn’t valid UTF-8."));
        if (auto set = setProject(words.projectOption); !set)
            return unexpected(std::move(set).error());
        request.script = positional.front();
        // With empty text, request.text stays unset, so only the keys are sent.
        if (!text.empty())
            request.text = text;
        request.keys = keys;
        break;
    }
    }
    return invocation;
}

} // namespace

Expected<Invocation, UsageError> parse(const std::vector<std::string>& words,
                                       const std::string& currentFolder) {
    // A folder given as a string is taken as a readable current folder.
    return parse(words, CurrentFolder(currentFolder));
}

Expected<Invocation, UsageError> parse(const std::vector<std::string>& words,
                                       const CurrentFolder& currentFolder) {
    const std::string first = words.empty() ? std::string() : words.front();
    const auto command = agentCommandFromWord(first);
    // With no words at all, the message names an empty command.
    if (!command)
        return unexpected(usage("Unknown command “" + first + "”."));

    Invocation invocation;
    invocation.request.command = *command;
    ParsedWords parsed;
    bool onlyPositional = false;

    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        // After "--", every word is positional, even one such as "-x".
        if (onlyPositional) {
            parsed.positional.push_back(word);
            continue;
        }
        auto is = [&](std::string_view longName, std::string_view shortName = {}) {
            return word == longName || (!shortName.empty() && word == shortName);
        };
        const bool takesValue = is("--project", "-p") || is("--wait", "-w") ||
                                is("--until", "-u") || is("--lines", "-n") || is("--key", "-k");
        // An option that takes a value but is the last word fails here.
        if (takesValue && i + 1 >= words.size())
            return unexpected(usage(word + " needs a value."));
        // The next word is consumed whatever it looks like: "-p --json" sets the project to
        // "--json".
        const std::string value = takesValue ? words[++i] : std::string();

        if (is("--project", "-p")) {
            parsed.projectOption = value;
        } else if (is("--wait", "-w")) {
            const auto seconds = readWaitSeconds(value);
            if (!seconds)
                return unexpected(usage(word + " takes a number of seconds, not “" + value + "”."));
            invocation.request.waitSeconds = seconds;
        } else if (is("--until", "-u")) {
            invocation.request.until = value;
        } else if (is("--lines", "-n")) {
            const auto lines = readLineCount(value);
            if (!lines)
                return unexpected(usage(word + " takes a number of lines, not “" + value + "”."));
            invocation.request.lines = lines;
        } else if (is("--key", "-k")) {
            // Key names are matched without regard to case and stored lowercased, so "ENTER" and
            // "enter" are the same key.
            std::string name = lowercased(value);
            if (!namedKeyBytes().contains(name))
                return unexpected(usage(unknownKeyMessage(name)));
            parsed.keys.push_back(std::move(name));
        } else if (is("--no-enter")) {
            parsed.pressEnter = false;
        } else if (is("--json")) {
            invocation.json = true;
        } else if (is("--")) {
            onlyPositional = true;
        } else if (word.size() > 1 && word.front() == '-') {
            return unexpected(usage("Unknown option “" + word + "”."));
        } else {
            parsed.positional.push_back(word);
        }
    }
    return finish(std::move(invocation), parsed, currentFolder);
}

} // namespace ploverkit::AgentCommandLine
