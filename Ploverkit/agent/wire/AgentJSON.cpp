/*
 * Converts agent wire records to and from JSON with nlohmann::json. Encoding builds one json
 * object per record through the toJson overloads, leaving absent optionals out, and dumps it
 * compactly. Decoding parses the text, then the fromJson specializations read it through a
 * FieldReader that names each failing key by its dotted path with list indices. Failures deep
 * inside either direction are thrown as CodingFailure and caught only at the public entry points,
 * which turn them, and library exceptions, into AgentJSONError. Nested records reuse the same
 * functions, so a project's scripts go through the script code.
 */
#include "Ploverkit/agent/wire/AgentJSON.h"

#include "Ploverkit/agent/wire/AgentDate.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace ploverkit {

namespace {

using nlohmann::json;

// Raised inside the coding code only; the public calls turn it into an AgentJSONError.
struct CodingFailure {
    // The finished sentence, passed unchanged into the AgentJSONError that encode or decode
    // returns.
    std::string description;
};

// Wraps the key in curly quotes, e.g. run.exitCode becomes “run.exitCode”.
std::string keyInQuotes(std::string_view key) {
    return "“" + std::string(key) + "”";
}

// ---- writing

void putText(json& object, const char* key, const std::optional<std::string>& value) {
    // An absent value leaves the key out instead of writing null; the reader treats a missing key
    // and null alike.
    if (value)
        object[key] = *value;
}

void putDate(json& object, const char* key, const std::optional<AgentDate>& value) {
    if (value)
        object[key] = formatAgentDate(*value);
}

void putNumber(json& object, const char* key, const std::optional<double>& value) {
    if (!value)
        return;
    // NaN and infinities have no JSON number form, so they are refused here. The whole encode then
    // fails with, e.g., “waitSeconds” must be a finite number.
    if (!std::isfinite(*value))
        throw CodingFailure{keyInQuotes(key) + " must be a finite number."};
    object[key] = *value;
}

json toJson(const AgentRequest& request) {
    json object = json::object();
    // The decoder maps this word back with agentCommandFromWord.
    object["command"] = std::string(agentCommandWord(request.command));
    putText(object, "project", request.project);
    putText(object, "script", request.script);
    putText(object, "text", request.text);
    if (request.keys)
        object["keys"] = *request.keys;
    if (request.lines)
        object["lines"] = *request.lines;
    putNumber(object, "waitSeconds", request.waitSeconds);
    putText(object, "until", request.until);
    putText(object, "client", request.client);
    return object;
}

json toJson(const AgentScript& script) {
    json object = json::object();
    object["name"] = script.name;
    object["command"] = script.command;
    object["status"] = script.status;
    // exitCode is written only when present, while needsInput and hidden are always written
    // because the reader requires them.
    if (script.exitCode)
        object["exitCode"] = *script.exitCode;
    object["needsInput"] = script.needsInput;
    object["hidden"] = script.hidden;
    putDate(object, "startedAt", script.startedAt);
    putDate(object, "endedAt", script.endedAt);
    return object;
}

json toJson(const AgentProject& project) {
    json object = json::object();
    object["name"] = project.name;
    object["path"] = project.path;
    putText(object, "packageManager", project.packageManager);
    object["isOpen"] = project.isOpen;
    object["isFront"] = project.isFront;
    putText(object, "problem", project.problem);
    // The list is written even when empty, because fromJson<AgentProject> requires "scripts".
    json scripts = json::array();
    for (const AgentScript& script : project.scripts)
        scripts.push_back(toJson(script));
    object["scripts"] = std::move(scripts);
    return object;
}

json toJson(const AgentRun& run) {
    json object = json::object();
    object["project"] = run.project;
    object["projectPath"] = run.projectPath;
    object["script"] = run.script;
    object["status"] = run.status;
    if (run.exitCode)
        object["exitCode"] = *run.exitCode;
    object["needsInput"] = run.needsInput;
    putDate(object, "startedAt", run.startedAt);
    putDate(object, "endedAt", run.endedAt);
    if (run.waitResult)
        object["waitResult"] = std::string(waitResultWord(*run.waitResult));
    putNumber(object, "waitedSeconds", run.waitedSeconds);
    putText(object, "output", run.output);
    return object;
}

json toJson(const AgentResponse& response) {
    json object = json::object();
    object["ok"] = response.ok;
    putText(object, "error", response.error);
    // The key is written only when projects is set, so an empty list and no list stay different on
    // the wire.
    if (response.projects) {
        json projects = json::array();
        for (const AgentProject& project : *response.projects)
            projects.push_back(toJson(project));
        object["projects"] = std::move(projects);
    }
    if (response.run)
        object["run"] = toJson(*response.run);
    putText(object, "note", response.note);
    return object;
}

// The one encoder for all five record types. dump(-1) gives no indentation or line breaks, and
// ensure_ascii false keeps non-ASCII text as UTF-8. A CodingFailure thrown by putNumber ends the
// whole record as an error.
template <typename Record>
Expected<std::string, AgentJSONError> encodeRecord(const Record& record) {
    try {
        // Invalid UTF-8 in a field is replaced rather than failing the whole answer.
        return toJson(record).dump(-1, ' ', false, json::error_handler_t::replace);
    } catch (const CodingFailure& failure) {
        return unexpected(AgentJSONError{failure.description});
    }
}

// ---- reading

// Reads the fields of one JSON object, naming each key by its path in failures.
class FieldReader {
public:
    // Holds a reference to `object`, so that json must outlive the reader. An empty path marks the
    // top-level message and changes the not-an-object sentence.
    FieldReader(const json& object, std::string path)
        : object_(object)
        , path_(std::move(path)) {
        if (!object_.is_object())
            throw CodingFailure{path_.empty() ? "The message must be one JSON object."
                                              : keyInQuotes(path_) + " must be an object."};
    }

    // With path "projects[0]" and key "scripts" this gives "projects[0].scripts"; at the top level
    // it is just "scripts".
    std::string name(std::string_view key) const {
        return path_.empty() ? std::string(key) : path_ + "." + std::string(key);
    }

    // The value at `key`, or null when the key is missing (which is the same as null).
    const json& at(std::string_view key) const {
        // A function-local static lets a reference be returned for a missing key. It is only ever
        // read.
        static const json null;
        const auto found = object_.find(key);
        return found == object_.end() ? null : *found;
    }

    // Both a missing key and an explicit null give the "is missing" failure.
    const json& required(std::string_view key) const {
        const json& value = at(key);
        if (value.is_null())
            throw CodingFailure{keyInQuotes(name(key)) + " is missing."};
        return value;
    }

    std::string text(std::string_view key) const { return asText(required(key), name(key)); }
    std::optional<std::string> optionalText(std::string_view key) const {
        const json& value = at(key);
        if (value.is_null())
            return std::nullopt;
        return asText(value, name(key));
    }

    // No coercion: 0, 1 or "true" are refused.
    bool boolean(std::string_view key) const {
        const json& value = required(key);
        if (!value.is_boolean())
            throw CodingFailure{keyInQuotes(name(key)) + " must be true or false."};
        return value.get<bool>();
    }

    std::optional<double> optionalNumber(std::string_view key) const {
        const json& value = at(key);
        if (value.is_null())
            return std::nullopt;
        if (!value.is_number())
            throw CodingFailure{keyInQuotes(name(key)) + " must be a number."};
        return value.get<double>();
    }

    template <typename Integer> std::optional<Integer> optionalInteger(std::string_view key) const {
        const json& value = at(key);
        if (value.is_null())
            return std::nullopt;
        // The record's own width is the range, so exitCode (int32) refuses 3000000000 while lines
        // (int64) accepts it.
        const std::optional<Integer> integer = asInteger<Integer>(value);
        if (!integer)
            throw CodingFailure{keyInQuotes(name(key)) + " must be a whole number in range."};
        return integer;
    }

    // The value is read as text first, so a non-string fails with "must be text" before any date
    // parsing.
    std::optional<AgentDate> optionalDate(std::string_view key) const {
        const std::optional<std::string> value = optionalText(key);
        if (!value)
            return std::nullopt;
        const std::optional<AgentDate> date = parseAgentDate(*value);
        if (!date)
            throw CodingFailure{keyInQuotes(name(key)) +
                                " must be a date such as 2025-01-31T09:05:00Z."};
        return date;
    }

    // isRequired chooses between failing on absence and passing null through. Callers with an
    // optional list must check is_null before iterating.
    const json& list(std::string_view key, bool isRequired) const {
        const json& value = isRequired ? required(key) : at(key);
        if (!value.is_null() && !value.is_array())
            throw CodingFailure{keyInQuotes(name(key)) + " must be a list."};
        return value;
    }

private:
    // Numbers and other types are not turned into text.
    static std::string asText(const json& value, const std::string& name) {
        if (!value.is_string())
            throw CodingFailure{keyInQuotes(name) + " must be text."};
        return value.get<std::string>();
    }

    // Integral values that fit the field, whether written as 5 or as 5.0.
    template <typename Integer> static std::optional<Integer> asInteger(const json& value) {
        constexpr auto low = std::numeric_limits<Integer>::min();
        constexpr auto high = std::numeric_limits<Integer>::max();
        // The three branches follow nlohmann's storage kinds: unsigned, signed and floating. A
        // negative number is never stored as unsigned, so only the upper bound applies here.
        if (value.is_number_unsigned()) {
            const auto number = value.get<std::uint64_t>();
            if (number > static_cast<std::uint64_t>(high))
                return std::nullopt;
            return static_cast<Integer>(number);
        }
        if (value.is_number_integer()) {
            const auto number = value.get<std::int64_t>();
            if (number < low || number > high)
                return std::nullopt;
            return static_cast<Integer>(number);
        }
        if (value.is_number_float()) {
            const double number = value.get<double>();
            // -2^63 and 2^63 are exact doubles, so these bounds are exact too.
            const double lowBound = static_cast<double>(low);
            // For int32, lowBound is -2147483648 and highBound is 2147483648. So 2147483647.0
            // passes, 2147483648.0 fails and 5.5 fails the trunc check.
            const double highBound = -lowBound; // one past the maximum
            if (!std::isfinite(number) || std::trunc(number) != number || number < lowBound ||
                number >= highBound)
                return std::nullopt;
            return static_cast<Integer>(number);
        }
        return std::nullopt;
    }

    const json& object_;
    std::string path_;
};

// Declared only; each record type has an explicit specialization below. The path is "" for the
// top-level message.
template <typename Record> Record fromJson(const json& value, const std::string& path);

template <> AgentRequest fromJson<AgentRequest>(const json& value, const std::string& path) {
    const FieldReader reader(value, path);
    AgentRequest request;
    const std::string word = reader.text("command");
    const auto command = agentCommandFromWord(word);
    // The accepted words in this sentence are written out here, not taken from
    // agentCommandFromWord.
    if (!command)
        throw CodingFailure{
            keyInQuotes(reader.name("command")) +
            " must be one of: status, open, run, stop, restart, output, wait, input."};
    request.command = *command;
    request.project = reader.optionalText("project");
    request.script = reader.optionalText("script");
    request.text = reader.optionalText("text");
    // Each element must be a string. A failure names its index, e.g. “keys[2]” must be text.
    const json& keys = reader.list("keys", false);
    if (!keys.is_null()) {
        std::vector<std::string> names;
        for (std::size_t index = 0; index < keys.size(); ++index) {
            if (!keys[index].is_string())
                throw CodingFailure{
                    keyInQuotes(reader.name("keys") + "[" + std::to_string(index) + "]") +
                    " must be text."};
            names.push_back(keys[index].get<std::string>());
        }
        request.keys = std::move(names);
    }
    request.lines = reader.optionalInteger<std::int64_t>("lines");
    // Any JSON number is accepted here; this reader applies no range to waitSeconds.
    request.waitSeconds = reader.optionalNumber("waitSeconds");
    request.until = reader.optionalText("until");
    request.client = reader.optionalText("client");
    return request;
}

template <> AgentScript fromJson<AgentScript>(const json& value, const std::string& path) {
    const FieldReader reader(value, path);
    AgentScript script;
    script.name = reader.text("name");
    script.command = reader.text("command");
    script.status = reader.text("status");
    script.exitCode = reader.optionalInteger<std::int32_t>("exitCode");
    script.needsInput = reader.boolean("needsInput");
    script.hidden = reader.boolean("hidden");
    script.startedAt = reader.optionalDate("startedAt");
    script.endedAt = reader.optionalDate("endedAt");
    return script;
}

template <typename Record>
std::vector<Record> listOf(const FieldReader& reader, const json& list, std::string_view key) {
    std::vector<Record> records;
    // Element paths carry the index, so a deep failure reads like “projects[1].scripts[0].status”
    // is missing.
    for (std::size_t index = 0; index < list.size(); ++index)
        records.push_back(
            fromJson<Record>(list[index], reader.name(key) + "[" + std::to_string(index) + "]"));
    return records;
}

template <> AgentProject fromJson<AgentProject>(const json& value, const std::string& path) {
    const FieldReader reader(value, path);
    AgentProject project;
    project.name = reader.text("name");
    project.path = reader.text("path");
    project.packageManager = reader.optionalText("packageManager");
    project.isOpen = reader.boolean("isOpen");
    project.isFront = reader.boolean("isFront");
    project.problem = reader.optionalText("problem");
    // Required: a project without "scripts" fails, even though the list may be empty.
    project.scripts = listOf<AgentScript>(reader, reader.list("scripts", true), "scripts");
    return project;
}

template <> AgentRun fromJson<AgentRun>(const json& value, const std::string& path) {
    const FieldReader reader(value, path);
    AgentRun run;
    run.project = reader.text("project");
    run.projectPath = reader.text("projectPath");
    run.script = reader.text("script");
    run.status = reader.text("status");
    run.exitCode = reader.optionalInteger<std::int32_t>("exitCode");
    run.needsInput = reader.boolean("needsInput");
    run.startedAt = reader.optionalDate("startedAt");
    run.endedAt = reader.optionalDate("endedAt");
    // A present but unknown word fails; an absent or null waitResult leaves the field empty.
    if (const auto word = reader.optionalText("waitResult")) {
        run.waitResult = waitResultFromWord(*word);
        if (!run.waitResult)
            throw CodingFailure{keyInQuotes(reader.name("waitResult")) +
                                " must be one of: exited, matched, needsInput, timedOut."};
    }
    run.waitedSeconds = reader.optionalNumber("waitedSeconds");
    run.output = reader.optionalText("output");
    return run;
}

template <> AgentResponse fromJson<AgentResponse>(const json& value, const std::string& path) {
    const FieldReader reader(value, path);
    AgentResponse response;
    response.ok = reader.boolean("ok");
    response.error = reader.optionalText("error");
    const json& projects = reader.list("projects", false);
    if (!projects.is_null())
        response.projects = listOf<AgentProject>(reader, projects, "projects");
    if (const json& run = reader.at("run"); !run.is_null())
        response.run = fromJson<AgentRun>(run, reader.name("run"));
    response.note = reader.optionalText("note");
    return response;
}

} // namespace

// Each overload forwards to encodeRecord, which picks the matching toJson.
Expected<std::string, AgentJSONError> AgentEncoder::encode(const AgentRequest& request) const {
    return encodeRecord(request);
}

Expected<std::string, AgentJSONError> AgentEncoder::encode(const AgentResponse& response) const {
    return encodeRecord(response);
}

Expected<std::string, AgentJSONError> AgentEncoder::encode(const AgentProject& project) const {
    return encodeRecord(project);
}

Expected<std::string, AgentJSONError> AgentEncoder::encode(const AgentScript& script) const {
    return encodeRecord(script);
}

Expected<std::string, AgentJSONError> AgentEncoder::encode(const AgentRun& run) const {
    return encodeRecord(run);
}

// Decoding runs in two phases: first the text is parsed into a json value, then the record is read
// from it. Each phase maps its own exceptions to AgentJSONError.
template <typename Record>
Expected<Record, AgentJSONError> AgentDecoder::decode(std::string_view text) const {
    // Every failure of the JSON library is a message we can't read, never the caller's
    // exception: a number out of range (1e400) raises out_of_range, not parse_error.
    json value;
    try {
        value = json::parse(text);
    } catch (const json::parse_error& error) {
        // error.byte is the byte position nlohmann reports for the parse failure.
        return unexpected(AgentJSONError{"The message isn’t valid JSON (at byte " +
                                         std::to_string(error.byte) + ")."});
    } catch (const json::out_of_range&) {
        return unexpected(AgentJSONError{"The message holds a number out of range."});
    } catch (const json::exception&) {
        return unexpected(AgentJSONError{"The message isn’t valid JSON."});
    }
    try {
        return fromJson<Record>(value, "");
    } catch (const CodingFailure& failure) {
        return unexpected(AgentJSONError{failure.description});
    } catch (const json::exception&) {
        return unexpected(AgentJSONError{"The message isn’t a valid record."});
    }
}

// Explicit instantiations let callers link decode for these five types, since the template is
// defined only in this file.
template Expected<AgentRequest, AgentJSONError>
    AgentDecoder::decode<AgentRequest>(std::string_view) const;
template Expected<AgentResponse, AgentJSONError>
    AgentDecoder::decode<AgentResponse>(std::string_view) const;
template Expected<AgentProject, AgentJSONError>
    AgentDecoder::decode<AgentProject>(std::string_view) const;
template Expected<AgentScript, AgentJSONError>
    AgentDecoder::decode<AgentScript>(std::string_view) const;
template Expected<AgentRun, AgentJSONError> AgentDecoder::decode<AgentRun>(std::string_view) const;

// The function-local static is created once, with thread-safe initialization, and AgentEncoder has
// no data members.
const AgentEncoder& sharedAgentEncoder() {
    static const AgentEncoder encoder;
    return encoder;
}

const AgentDecoder& sharedAgentDecoder() {
    static const AgentDecoder decoder;
    return decoder;
}

} // namespace ploverkit
