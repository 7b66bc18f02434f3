// The tools of the MCP server: their definitions as listed to clients, and how the arguments
// of one call become one agent request.
#include "Ploverkit/agent/mcp/AgentMCPServer.h"
#include "Ploverkit/agent/mcp/UnicodeBlanks.h"
#include "Ploverkit/agent/wire/AgentLimits.h"
#include "Ploverkit/agent/wire/CLocaleNumber.h"
#include "Ploverkit/agent/wire/WellFormedText.h"
#include "Ploverkit/base/HomeFolder.h"
#include "Ploverkit/base/ProjectFolderSearch.h"

#include <algorithm>
#include <cmath>

namespace ploverkit {

namespace {

using Json = nlohmann::json;
using UsageError = AgentUsageError;
using Command = AgentRequest::Command;

// Used when `script` is absent, null or an empty string, since stringArgument treats all three as
// not given.
constexpr const char* kMissingScript = "Give the script’s name from package.json.";

// One tool's listed fields: `title` appears both at the top level and in the annotations, and
// `readOnly` and `destructive` become the readOnlyHint and destructiveHint annotations.
struct ToolSpec {
    const char* name;
    const char* title;
    const char* description;
    bool readOnly;
    bool destructive;
};

// Builds one listing entry; `additionalProperties` false tells clients that only the named
// properties are accepted, and an empty `required` becomes an empty JSON array rather than being
// left out.
Json definition(const ToolSpec& tool, Json properties, std::vector<std::string> required) {
    return Json{
        {"name", tool.name},
        {"title", tool.title},
        {"description", tool.description},
        {"inputSchema",
         {{"type", "object"},
          {"properties", std::move(properties)},
          {"required", std::move(required)},
          {"additionalProperties", false}}},
        {"annotations",
         {{"title", tool.title},
          {"readOnlyHint", tool.readOnly},
          {"destructiveHint", tool.destructive},
          {"openWorldHint", false}}},
    };
}

// The listing order here is the order clients see. toolNames is built from this list, so each name
// here needs a matching branch in makeRequest or calls to it end in "Unknown tool".
Json buildToolList() {
    using S = AgentMCPServer;
    // Each property list is an object of schemas; an initializer of pairs makes it one.
    const auto waitingTool = [](int waitDefault) {
        // Properties shared by run_script, restart_script and wait_for_script; only the default
        // wait differs, and it is used only in the description text of wait_seconds.
        return Json{{"script", S::scriptSchema()},
                    {"project", S::projectSchema()},
                    {"wait_seconds", S::waitSecondsSchema(waitDefault)},
                    {"wait_until", S::waitUntilSchema()},
                    {"lines", S::linesSchema()}};
    };
    // The known key names become the `enum` for each item of `keys`; keysArgument itself checks
    // only that each item is a string.
    const Json keyNames(knownKeyNames());

    Json list = Json::array();
    // Status requires nothing: without a project it lists every open project.
    list.push_back(definition(
        {"status", "Ploverkit status",
         "Lists the projects open in Ploverkit and each package.json script: idle, running, "
         "succeeded, failed, stopped, or waiting for input. Give a project to see just that "
         "one, open or not.",
         true, false},
        Json{{"project", S::projectSchema()}}, {}));
    list.push_back(definition(
        {"run_script", "Run script",
         "Starts a package.json script in Ploverkit, where the user can watch and stop it, then "
         "waits until it finishes, asks for input, prints a match for wait_until, or "
         "wait_seconds pass. Returns its status and latest output. Asks the user before "
         "opening a project that isn't open in Ploverkit yet. A script that's already running "
         "is left running.",
         false, false},
        waitingTool(kRunWaitSeconds), {"script"}));
    // Marked destructive because a running script is stopped before it starts again.
    list.push_back(definition({"restart_script", "Restart script",
                               "Stops a script if it's running, starts it again, and waits as "
                               "run_script does.",
                               false, true},
                              waitingTool(kRunWaitSeconds), {"script"}));
    list.push_back(definition(
        {"stop_script", "Stop script",
         "Stops a running script and what it started, as its Stop button in Ploverkit does.", false,
         true},
        Json{{"script", S::scriptSchema()}, {"project", S::projectSchema()}}, {"script"}));
    list.push_back(definition(
        {"read_output", "Read script output",
         "Returns the latest output of a script's current or last run as plain text, with its "
         "status.",
         true, false},
        Json{{"script", S::scriptSchema()},
             {"project", S::projectSchema()},
             {"lines", S::linesSchema()}},
        {"script"}));
    list.push_back(definition({"wait_for_script", "Wait for script",
                               "Waits until a script finishes, asks for input, prints a match "
                               "for wait_until, or wait_seconds pass, then returns its status "
                               "and latest output.",
                               true, false},
                              waitingTool(kWaitCommandWaitSeconds), {"script"}));
    // Only `script` is required; with no text and no keys, the call still presses Return unless
    // enter is false.
    list.push_back(definition(
        {"send_input", "Send input to script",
         "Types into a running script, such as an answer to a question it's waiting on, then "
         "presses Return unless enter is false. Returns what the script printed next. To end a "
         "script, use stop_script rather than ctrl-c.",
         false, false},
        Json{{"script", S::scriptSchema()},
             {"project", S::projectSchema()},
             {"text", {{"type", "string"}, {"description", "Text to type."}}},
             {"keys",
              {{"type", "array"},
               {"items", {{"type", "string"}, {"enum", keyNames}}},
               {"description", "Keys to press after the text, in order, such as [\"down\", "
                               "\"space\"] in a list."}}},
             {"enter",
              {{"type", "boolean"}, {"description", "Press Return at the end. Defaults to true."}}},
             {"wait_seconds", S::waitSecondsSchema(kInputWaitSeconds)}},
        {"script"}));
    list.push_back(definition({"open_project", "Open project",
                               "Opens a project folder in a Ploverkit tab without running "
                               "anything, asking the user to confirm if it isn't open yet.",
                               false, false},
                              Json{{"project", S::projectSchema()}}, {}));
    return list;
}

UsageError usageError(std::string message) {
    return UsageError{std::move(message)};
}

// The argument under `key`, or null when it is absent or JSON null.
const Json* givenArgument(const Json& arguments, const std::string& key) {
    // Absent and JSON null are treated alike, so a client that sends null for an optional argument
    // gets the same default as one that leaves it out.
    const auto member = arguments.find(key);
    if (member == arguments.end() || member->is_null())
        return nullptr;
    return &*member;
}

// The whole of `text`, trimmed, read as a number in the C locale.
std::optional<double> numberFromText(std::string_view text) {
    // Trimming lets " 5 " read as 5, and the C locale keeps '.' as the decimal point whatever the
    // process locale is.
    return numberInCLocale(trimWhitespaceAndLineEnds(text));
}

// Only 'A' to 'Z' change; every other byte, including UTF-8 sequences, is copied unchanged, so the
// result never depends on the locale.
std::string asciiLowercase(std::string_view text) {
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return lowered;
}

} // namespace

// Built on first use; initialising a function-local static is thread-safe in C++, so concurrent
// tool calls share one list.
const Json& AgentMCPServer::toolList() {
    static const Json list = buildToolList();
    return list;
}

// The transparent comparator std::less<> lets callers look a name up by string_view without
// building a std::string.
const std::set<std::string, std::less<>>& AgentMCPServer::toolNames() {
    static const std::set<std::string, std::less<>> names = [] {
        std::set<std::string, std::less<>> set;
        for (const Json& tool : toolList())
            set.insert(tool.at("name").get<std::string>());
        return set;
    }();
    return names;
}

const Json& AgentMCPServer::projectSchema() {
    static const Json schema{
        {"type", "string"},
        {"description", "Absolute path of the project folder, or any folder inside it. Defaults "
                        "to the folder the agent is working in, or the project in front in "
                        "Ploverkit."}};
    return schema;
}

const Json& AgentMCPServer::scriptSchema() {
    static const Json schema{
        {"type", "string"}, {"description", "The script's name in package.json, such as \"dev\"."}};
    return schema;
}

// Clients see a maximum here, but linesArgument clamps larger values down to it rather than
// rejecting them.
const Json& AgentMCPServer::linesSchema() {
    static const Json schema{{"type", "integer"},
                             {"minimum", 1},
                             {"maximum", kOutputTailMaxLines},
                             {"description", "How many of the latest lines of output to return."}};
    return schema;
}

const Json& AgentMCPServer::waitUntilSchema() {
    static const Json schema{
        {"type", "string"},
        {"description", "Stop waiting once the output matches this regular expression, ignoring "
                        "case, such as \"ready|localhost:\\\\d+\"."}};
    return schema;
}

// Not cached like the other schemas, because each waiting tool embeds its own default in the
// description.
Json AgentMCPServer::waitSecondsSchema(int defaultSeconds) {
    return Json{{"type", "number"},
                {"minimum", 0},
                {"maximum", kLongestWaitSeconds},
                {"description", "Seconds to wait for the script to finish, ask for input, or "
                                "print a line matching wait_until. Defaults to " +
                                    std::to_string(defaultSeconds) + "."}};
}

// Three outcomes: absent, null or "" give an empty optional; any other type is an error; otherwise
// the text is copied. So project "" falls back to the defaults, and script "" is reported as
// missing.
Expected<std::optional<std::string>, UsageError>
AgentMCPServer::stringArgument(const Json& arguments, const std::string& key) {
    const Json* value = givenArgument(arguments, key);
    if (!value)
        return std::optional<std::string>();
    if (!value->is_string())
        return unexpected(usageError(key + " must be a string."));
    const std::string& text = value->get_ref<const std::string&>();
    if (text.empty())
        return std::optional<std::string>();
    return std::optional<std::string>(text);
}

// Accepts a JSON number or a string holding one, so 2.5 and " 2.5 " both give 2.5, while true, []
// or "abc" give the error. A non-finite result is rejected whichever form it came in.
Expected<std::optional<double>, UsageError> AgentMCPServer::numberArgument(const Json& arguments,
                                                                           const std::string& key) {
    const Json* value = givenArgument(arguments, key);
    if (!value)
        return std::optional<double>();
    std::optional<double> number;
    if (value->is_number())
        number = value->get<double>();
    else if (value->is_string())
        number = numberFromText(value->get_ref<const std::string&>());
    if (!number || !std::isfinite(*number))
        return unexpected(usageError(key + " must be a finite number."));
    return number;
}

// Values below 1 are errors; others are clamped to kOutputTailMaxLines before flooring and
// casting, so a huge value cannot overflow the cast. Example: 2.7 gives 2, and 0.5 gives the
// error.
Expected<std::optional<std::int64_t>, UsageError>
AgentMCPServer::linesArgument(const Json& arguments) {
    auto number = numberArgument(arguments, "lines");
    if (!number)
        return unexpected(std::move(number).error());
    if (!*number)
        return std::optional<std::int64_t>();
    if (**number < 1)
        return unexpected(usageError("lines must be at least 1."));
    return std::optional<std::int64_t>(
        static_cast<std::int64_t>(std::floor(std::min(**number, double(kOutputTailMaxLines)))));
}

// 0 and fractions are kept; for example 1.5 stays 1.5, -1 gives the error, and anything above
// kLongestWaitSeconds becomes kLongestWaitSeconds.
Expected<std::optional<double>, UsageError>
AgentMCPServer::waitSecondsArgument(const Json& arguments) {
    auto number = numberArgument(arguments, "wait_seconds");
    if (!number)
        return unexpected(std::move(number).error());
    if (!*number)
        return std::optional<double>();
    if (**number < 0)
        return unexpected(usageError("wait_seconds must be 0 or greater."));
    return std::optional<double>(std::min(**number, double(kLongestWaitSeconds)));
}

// Besides JSON booleans, accepts the strings true and false in any case, with surrounding blanks,
// such as " TRUE ". The numbers 1 and 0 give the error.
Expected<bool, UsageError> AgentMCPServer::boolArgument(const Json& arguments,
                                                        const std::string& key, bool defaultValue) {
    const Json* value = givenArgument(arguments, key);
    if (!value)
        return defaultValue;
    if (value->is_boolean())
        return value->get<bool>();
    if (value->is_string()) {
        const std::string word =
            asciiLowercase(trimWhitespaceAndLineEnds(value->get_ref<const std::string&>()));
        if (word == "true")
            return true;
        if (word == "false")
            return false;
    }
    return unexpected(usageError(key + " must be true or false."));
}

// A single string becomes a one-item list ("space" gives ["space"]), an empty array gives no keys,
// and one non-string item rejects the whole array.
Expected<std::vector<std::string>, UsageError> AgentMCPServer::keysArgument(const Json& arguments) {
    const Json* value = givenArgument(arguments, "keys");
    if (!value)
        return std::vector<std::string>();
    if (value->is_string())
        return std::vector<std::string>{value->get<std::string>()};
    if (value->is_array() &&
        std::all_of(value->begin(), value->end(), [](const Json& key) { return key.is_string(); }))
        return value->get<std::vector<std::string>>();
    return unexpected(usageError("keys must be a key name or an array of key names."));
}

// Each reader's failure ends the request at once; the macro keeps the fixed reading order
// easy to see below.
#define PLOVERKIT_READ(variable, reader)                                                           \
    auto variable = (reader);                                                                      \
    if (!variable)                                                                                 \
        return unexpected(std::move(variable).error());

// The project is read and checked first, for every tool, so a bad project is reported even for an
// unknown tool name. After that, each branch's readers run in order, and the first failure is
// returned.
Expected<AgentRequest, UsageError> AgentMCPServer::makeRequest(std::string_view tool,
                                                               const Json& arguments) const {
    PLOVERKIT_READ(givenProject, stringArgument(arguments, "project"));
    const bool isStatus = tool == "status";
    // A tilde path counts as absolute when expandTilde turns it into one that starts with '/'.
    const bool isAbsolute = *givenProject && expandTilde(**givenProject).starts_with('/');
    // Only status without a project and absolute projects do without the current folder.
    if (!currentDirectory_ && !isAbsolute && (*givenProject || !isStatus))
        return unexpected(usageError(currentDirectory_.error()));
    std::optional<std::string> project;
    // A relative project resolves against the current folder; "/" is used only when that folder is
    // unknown, which the check above allows only for absolute paths.
    if (*givenProject)
        project = resolveFolderPath(**givenProject,
                                    currentDirectory_ ? *currentDirectory_ : std::string("/"));
    // The current folder itself, not the folder the search found, becomes the project; when no
    // project encloses it, the project stays empty.
    if (!project && !isStatus && findProjectFolder(*currentDirectory_))
        project = *currentDirectory_;
    // The arguments are JSON text already; the current folder may not be.
    if (project && !isWellFormedUtf8(*project))
        return unexpected(usageError(folderPathNotUtf8Message(*project)));

    AgentRequest request;
    request.project = std::move(project);

    // Shared by every tool that names a script; status and open_project never call it, so a script
    // given to them is ignored.
    const auto readScript = [&]() -> Expected<void, UsageError> {
        auto script = stringArgument(arguments, "script");
        if (!script)
            return unexpected(std::move(script).error());
        if (!*script)
            return unexpected(usageError(kMissingScript));
        request.script = std::move(*script);
        return {};
    };

    // Status and open_project read nothing beyond the project.
    if (isStatus) {
        request.command = Command::status;
    } else if (tool == "open_project") {
        request.command = Command::open;
    } else if (tool == "run_script" || tool == "restart_script" || tool == "wait_for_script") {
        // An absent wait_seconds stays empty here; the default shown in the schema description is
        // not filled in by this method.
        request.command = tool == "run_script"       ? Command::run
                          : tool == "restart_script" ? Command::restart
                                                     : Command::wait;
        // The script is read first, so a missing script is reported before a bad lines or
        // wait_seconds.
        PLOVERKIT_READ(script, readScript());
        PLOVERKIT_READ(lines, linesArgument(arguments));
        PLOVERKIT_READ(waitSeconds, waitSecondsArgument(arguments));
        PLOVERKIT_READ(until, stringArgument(arguments, "wait_until"));
        request.lines = *lines;
        request.waitSeconds = *waitSeconds;
        request.until = std::move(*until);
    } else if (tool == "stop_script") {
        request.command = Command::stop;
        PLOVERKIT_READ(script, readScript());
    } else if (tool == "read_output") {
        request.command = Command::output;
        PLOVERKIT_READ(script, readScript());
        PLOVERKIT_READ(lines, linesArgument(arguments));
        request.lines = *lines;
    } else if (tool == "send_input") {
        request.command = Command::input;
        // Keys and enter are read before the script, so a bad keys value is reported even when the
        // script is missing.
        PLOVERKIT_READ(keys, keysArgument(arguments));
        PLOVERKIT_READ(enter, boolArgument(arguments, "enter", true));
        PLOVERKIT_READ(script, readScript());
        PLOVERKIT_READ(text, stringArgument(arguments, "text"));
        PLOVERKIT_READ(waitSeconds, waitSecondsArgument(arguments));
        // Return is pressed after the given keys: ["down"] with enter left at its default becomes
        // ["down", "enter"]. The text may be empty when only keys are sent.
        if (*enter)
            keys->push_back("enter");
        request.keys = std::move(*keys);
        request.text = std::move(*text);
        request.waitSeconds = *waitSeconds;
    } else {
        // Reached for any name not in the list above.
        return unexpected(usageError("Unknown tool: " + std::string(tool)));
    }
    return request;
}

#undef PLOVERKIT_READ

} // namespace ploverkit
