// The text form of agent answers, shared by the command line and the MCP tool results.
#include "Ploverkit/agent/wire/AgentResponseText.h"

#include "Ploverkit/agent/wire/GraphemeClusters.h"
#include "Ploverkit/agent/wire/VisibleControls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <locale>
#include <string>
#include <vector>

namespace ploverkit {

namespace {

// The decimal separator of the user's number formatting; "." when the locale is unknown.
char userDecimalPoint() {
    // The locale is read once, on the first call, and kept for the life of the process; a
    // std::locale("") that throws, as it does for a locale name the library cannot load, falls
    // back to '.'.
    static const char point = [] {
        try {
            return std::use_facet<std::numpunct<char>>(std::locale("")).decimal_point();
        } catch (const std::exception&) {
            return '.';
        }
    }();
    return point;
}

// Seconds with at most one fraction digit, and none when it would be zero: 2.5, 10, 0.2.
std::string formatSeconds(double seconds) {
    // "%.1f" would print "inf" or "nan", so any non-finite value shows as "0".
    if (!std::isfinite(seconds))
        return "0";
    char buffer[64];
    // One fraction digit, rounded: 2.46 prints "2.5", and 9.96 prints "10.0", which the next step
    // trims to "10".
    std::snprintf(buffer, sizeof buffer, "%.1f", seconds);
    std::string text = buffer;
    if (text.ends_with(".0"))
        text.resize(text.size() - 2);
    // A small negative such as -0.04 prints "-0.0", which is trimmed to "-0" and then shown as
    // "0".
    if (text == "-0")
        text = "0";
    // Only a dot that is there is swapped: "2.5" becomes "2,5" where the user's separator is a
    // comma, and "10" stays as it is.
    if (const auto dot = text.find('.'); dot != std::string::npos)
        text[dot] = userDecimalPoint();
    return text;
}

// A name or a one-line message from the application as the text shows it: it can't add a
// line, or reorder what is around it.
std::string shown(std::string_view name) {
    return withVisibleControls(name, VisibleText::name);
}

// Characters as a person sees them, a control character as the escape shown for it.
std::size_t displayedLength(const std::string& shownName) {
    // It counts the escaped text, so padding lines up with what the terminal shows: an escape such
    // as "\x1b" counts as four characters.
    return graphemeClusterCount(shownName);
}

// Known status words become phrases, and any other status passes through unchanged. For example,
// "failed" with exit code 2 gives "failed with exit code 2", and a run that needs input adds " and
// waiting for input".
std::string runState(const AgentRun& run) {
    std::string state;
    if (run.status == "succeeded")
        state = "finished successfully";
    else if (run.status == "failed")
        state = run.exitCode ? "failed with exit code " + std::to_string(*run.exitCode) : "failed";
    else if (run.status == "idle")
        state = "not running";
    else
        state = run.status;
    if (run.needsInput)
        state += " and waiting for input";
    return state;
}

// This is the short form used in the padded script list. For example, a failed script with exit 1
// that waits for input and is hidden reads "failed (exit 1), waiting for input, hidden".
std::string scriptState(const AgentScript& script) {
    std::string state = script.status;
    if (script.status == "failed" && script.exitCode)
        state = "failed (exit " + std::to_string(*script.exitCode) + ")";
    if (script.needsInput)
        state += ", waiting for input";
    if (script.hidden)
        state += ", hidden";
    return state;
}

} // namespace

std::string describeRun(const AgentRun& run) {
    std::string line = shown(run.script) + " in " + shown(run.project) + ": " + runState(run);
    // A run with no waited time reads as "0", so a wait result still prints with a number.
    const std::string seconds = run.waitedSeconds ? formatSeconds(*run.waitedSeconds) : "0";
    // Only a matched wait or a timed-out wait adds a clause; "exited", "needsInput" and no wait
    // add nothing. A timed-out wait repeats the raw status word, not the phrase from runState.
    if (run.waitResult == AgentRun::WaitResult::matched)
        line += " (its output matched after " + seconds + "s)";
    else if (run.waitResult == AgentRun::WaitResult::timedOut)
        line += " (still " + run.status + " after " + seconds + "s)";
    return line;
}

std::string describeProject(const AgentProject& project) {
    std::vector<std::string> tags;
    // The package manager is always the first tag, so the parentheses are never empty.
    tags.push_back(project.packageManager.value_or("no package manager chosen"));
    if (project.isFront)
        tags.push_back("in front");
    if (!project.isOpen)
        tags.push_back("not open");
    std::string joinedTags;
    for (const auto& tag : tags)
        joinedTags += (joinedTags.empty() ? "" : ", ") + tag;

    std::string text = shown(project.name) + " — " + shown(project.path) + " (" + joinedTags + ")";
    // The problem and the "(no scripts)" note each go on an indented line of their own under the
    // heading.
    if (project.problem)
        text += "\n  ! " + shown(*project.problem);
    if (project.scripts.empty())
        text += "\n  (no scripts)";

    // Script names are padded to the widest shown name, up to 28 characters. With "dev" and
    // "build", the width is 5, so "dev" gets two spaces of padding before the two separating
    // spaces. A longer name pushes its state to the right and is not cut.
    constexpr std::size_t widestPaddedName = 28;
    std::vector<std::string> names;
    std::size_t width = 0;
    for (const auto& script : project.scripts) {
        // Names are escaped before they are measured, so the width counts the text as printed.
        names.push_back(shown(script.name));
        width = std::max(width, displayedLength(names.back()));
    }
    width = std::min(width, widestPaddedName);

    for (std::size_t i = 0; i < project.scripts.size(); ++i) {
        const std::size_t length = displayedLength(names[i]);
        // The comparison keeps the subtraction from wrapping below zero for a name wider than the
        // capped width.
        text += "\n  " + names[i] + std::string(length < width ? width - length : 0, ' ') + "  " +
                scriptState(project.scripts[i]);
    }
    return text;
}

std::string describeResponse(const AgentResponse& response) {
    // A failed answer is only its error line; the run, note and projects are not shown.
    if (!response.ok)
        return shown(response.error.value_or("Ploverkit couldn’t do that."));

    std::vector<std::string> parts;
    if (response.run)
        parts.push_back(describeRun(*response.run));
    if (response.note)
        parts.push_back(shown(*response.note));
    if (response.projects) {
        // An empty project list gets a sentence, while a missing list adds nothing at all.
        if (response.projects->empty()) {
            parts.emplace_back("No projects are open in Ploverkit.");
        } else {
            std::string blocks;
            for (const auto& project : *response.projects)
                blocks += (blocks.empty() ? "" : "\n\n") + describeProject(project);
            parts.push_back(blocks);
        }
    }
    if (response.run && response.run->output) {
        const std::string& output = *response.run->output;
        // The output comes last and is appended as it is, after a header line; an empty output
        // shows a placeholder instead.
        parts.push_back(output.empty() ? "(no output yet)" : "--- output ---\n" + output);
    }

    std::string text;
    // The parts are joined with single line feeds and there is no trailing one.
    for (std::size_t i = 0; i < parts.size(); ++i)
        text += (i ? "\n" : "") + parts[i];
    return text;
}

} // namespace ploverkit
