/*
 * Checks the agent wire format end to end. Records are encoded by the shared encoder to compact
 * JSON with keys in sorted order, then decoded back by the shared decoder and compared field by
 * field. Malformed, out-of-range and deeply nested input must each fail with one exact description
 * rather than throw. The encoder must refuse non-finite numbers and replace invalid UTF-8. Dates,
 * command and wait-result words, the named key table and the UTF-8 check are also tested directly,
 * and the helpers at the top build the same filled records for several tests so their expected
 * text stays in step.
 */
#include "Ploverkit/agent/wire/AgentDate.h"
#include "Ploverkit/agent/wire/AgentJSON.h"
#include "Ploverkit/agent/wire/WellFormedText.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace ploverkit;
using namespace std::chrono;

namespace {

// Returns the encoded text, or an empty string after recording a non-fatal failure with the
// encoder's description. The calling comparison therefore still runs and reports the mismatch
// alongside the encoding error.
std::string encoded(const auto& record) {
    auto text = sharedAgentEncoder().encode(record);
    // The description is read only in the failure branch of the ternary, when the result holds no
    // text.
    EXPECT_TRUE(text.hasValue()) << (text ? "" : text.error().description);
    return text ? *text : std::string();
}

// Builds a UTC instant with whole-second precision, since sys_days starts at midnight UTC. For
// example, moment(2025, 1, 31, 9, 5, 0) is the instant written as 2025-01-31T09:05:00Z.
AgentDate moment(int y, unsigned m, unsigned d, int hh, int mm, int ss) {
    return sys_days{year{y} / month{m} / day{d}} + hours{hh} + minutes{mm} + seconds{ss};
}

// Sets every field, with distinct start and end times, so a round trip that dropped or swapped
// either date would not compare equal.
AgentScript fullScript() {
    return {"dev",
            "vite --port 3000",
            "failed",
            2,
            true,
            false,
            moment(2025, 1, 31, 9, 5, 0),
            moment(2025, 1, 31, 9, 6, 30)};
}

// Edge values throughout: a negative exit code, and a start one second before the 1970 epoch. The
// end is one second past the largest signed 32-bit second count. The output holds a newline, a
// quote, a tab and non-ASCII text.
AgentRun fullRun() {
    AgentRun run;
    run.project = "app";
    run.projectPath = "/Users/me/app";
    run.script = "dev";
    run.status = "running";
    run.exitCode = -1;
    run.needsInput = true;
    run.startedAt = moment(1969, 12, 31, 23, 59, 59);
    run.endedAt = moment(2038, 1, 19, 3, 14, 8);
    run.waitResult = AgentRun::WaitResult::needsInput;
    run.waitedSeconds = 1.5;
    run.output = "line one\nline \"two\"\tü ✓";
    return run;
}

} // namespace

// A default request writes only its command, and unset optional fields are left out rather than
// written as null. An optional list that is set but empty still appears as [].
TEST(AgentWire, MinimalRecordsAreWrittenCompactlyWithSortedKeys) {
    EXPECT_EQ(encoded(AgentRequest{}), R"({"command":"status"})");
    AgentResponse failure;
    failure.error = "No.";
    EXPECT_EQ(encoded(failure), R"({"error":"No.","ok":false})");
    AgentResponse listing;
    listing.ok = true;
    listing.projects = std::vector<AgentProject>{};
    EXPECT_EQ(encoded(listing), R"({"ok":true,"projects":[]})");
}

// Keys come out alphabetically, not in field order: client precedes command, waitSeconds comes
// last, and the command enum is written as its word.
TEST(AgentWire, FullRecordsKeepEveryFieldInSortedOrder) {
    AgentRequest request;
    request.command = AgentRequest::Command::input;
    request.project = "/Users/me/app";
    request.script = "dev";
    request.text = "y";
    request.keys = std::vector<std::string>{"enter", "ctrl-c"};
    request.lines = 40;
    request.waitSeconds = 2.5;
    request.until = "ready";
    request.client = "Claude";
    EXPECT_EQ(encoded(request),
              R"({"client":"Claude","command":"input","keys":["enter","ctrl-c"],"lines":40,)"
              R"("project":"/Users/me/app","script":"dev","text":"y","until":"ready",)"
              R"("waitSeconds":2.5})");

    // Dates on both sides of the epoch are written as whole-second UTC text. Only the newline,
    // quote and tab are escaped; ü and ✓ pass through as raw UTF-8.
    EXPECT_EQ(encoded(fullRun()),
              R"({"endedAt":"2038-01-19T03:14:08Z","exitCode":-1,"needsInput":true,)"
              R"("output":"line one\nline \"two\"\tü ✓","project":"app",)"
              R"("projectPath":"/Users/me/app","script":"dev","startedAt":"1969-12-31T23:59:59Z",)"
              R"("status":"running","waitResult":"needsInput","waitedSeconds":1.5})");
}

// Equality after decoding shows that nothing the encoder wrote is lost or altered by the decoder.
TEST(AgentWire, RecordsSurviveARoundTrip) {
    AgentProject project{"app", "/srv/app", "pnpm", true, false, "No lock file.", {fullScript()}};
    // One project is fully filled and one is default, so both present and absent optional fields
    // go through the decoder.
    AgentResponse response{true, std::nullopt, std::vector{project, AgentProject{}}, fullRun(),
                           "Already running."};
    const auto back = sharedAgentDecoder().decode<AgentResponse>(encoded(response));
    ASSERT_TRUE(back) << back.error().description;
    EXPECT_EQ(*back, response);

    // Every command word must decode back to its command. Setting lines to the int64 minimum
    // checks that the most negative whole number survives its text form exactly.
    for (const auto command : allAgentCommands) {
        AgentRequest request;
        request.command = command;
        // An empty keys list must come back empty, not absent.
        request.keys = std::vector<std::string>{};
        request.lines = std::numeric_limits<std::int64_t>::min();
        const auto decoded = sharedAgentDecoder().decode<AgentRequest>(encoded(request));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(*decoded, request);
    }
    const auto script = sharedAgentDecoder().decode<AgentScript>(encoded(fullScript()));
    ASSERT_TRUE(script);
    EXPECT_EQ(*script, fullScript());
}

// Null counts as absent, and a whole-valued 5.0 is accepted for an integer field. A bare 5 is
// accepted for a floating field, and the unknown key extra is skipped along with its nested
// content.
TEST(AgentWire, ReadingIsLenientWhereTheProtocolAllowsIt) {
    const auto request = sharedAgentDecoder().decode<AgentRequest>(
        R"({"command":"output","project":null,"lines":5.0,"waitSeconds":5,"extra":{"a":[1]}})");
    ASSERT_TRUE(request) << request.error().description;
    EXPECT_EQ(request->command, AgentRequest::Command::output);
    EXPECT_FALSE(request->project.has_value());
    EXPECT_EQ(request->lines, 5);
    EXPECT_EQ(request->waitSeconds, 5.0);

    const auto script = sharedAgentDecoder().decode<AgentScript>(
        R"({"name":"a","command":"b","status":"idle","needsInput":false,"hidden":true,)"
        R"("exitCode":-2147483648,"startedAt":"2025-01-31T11:05:00+02:00"})");
    ASSERT_TRUE(script) << script.error().description;
    EXPECT_EQ(script->exitCode, std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(script->startedAt, moment(2025, 1, 31, 9, 5, 0));
}

// Byte positions in the errors count from 1: in the trailing-text case the stray x is the 19th
// byte. Out-of-range lines include int64 max plus one and 1e300.
TEST(AgentWire, ReadingRejectsWhatTheProtocolDoesNotAllow) {
    struct Case {
        std::string text;
        std::string description;
    };
    const Case requests[] = {
        {"hello", "The message isn’t valid JSON (at byte 1)."},
        {"", "The message isn’t valid JSON (at byte 1)."},
        {R"({"command":"run"} x)", "The message isn’t valid JSON (at byte 19)."},
        {"[1]", "The message must be one JSON object."},
        {"{}", "“command” is missing."},
        {R"({"command":null})", "“command” is missing."},
        {R"({"command":"RUN"})",
         "“command” must be one of: status, open, run, stop, restart, output, wait, input."},
        {R"({"command":5})", "“command” must be text."},
        {R"({"command":"output","lines":2.5})", "“lines” must be a whole number in range."},
        {R"({"command":"output","lines":"5"})", "“lines” must be a whole number in range."},
        {R"({"command":"output","lines":9223372036854775808})",
         "“lines” must be a whole number in range."},
        {R"({"command":"output","lines":1e300})", "“lines” must be a whole number in range."},
        {R"({"command":"wait","waitSeconds":"5"})", "“waitSeconds” must be a number."},
        {R"({"command":"input","keys":"enter"})", "“keys” must be a list."},
        {R"({"command":"input","keys":["enter",1]})", "“keys[1]” must be text."},
    };
    // ASSERT_FALSE stops the test before error() is read on a result that unexpectedly succeeded.
    for (const Case& c : requests) {
        const auto result = sharedAgentDecoder().decode<AgentRequest>(c.text);
        ASSERT_FALSE(result) << c.text;
        EXPECT_EQ(result.error().description, c.description) << c.text;
    }

    // A run with all required fields but no closing brace. Each case appends one bad field and
    // then closes both the run and the response.
    const std::string run =
        R"({"project":"a","projectPath":"/a","script":"s","status":"running","needsInput":false)";
    // The ok flag is required even beside an error. Nested failures name the path of the field,
    // such as run.exitCode or projects[0].scripts. The exit code 2147483648 is int32 max plus one,
    // and a date with a fraction of a second is refused.
    const Case responses[] = {
        {R"({"error":"x"})", "“ok” is missing."},
        {R"({"ok":1})", "“ok” must be true or false."},
        {R"({"ok":true,"run":{}})", "“run.project” is missing."},
        {R"({"ok":true,"projects":[{"name":"a","path":"/a","isOpen":true,"isFront":true}]})",
         "“projects[0].scripts” is missing."},
        {(R"({"ok":true,"run":)" + run + R"(,"exitCode":2147483648}})"),
         "“run.exitCode” must be a whole number in range."},
        {(R"({"ok":true,"run":)" + run + R"(,"waitResult":"TimedOut"}})"),
         "“run.waitResult” must be one of: exited, matched, needsInput, timedOut."},
        {(R"({"ok":true,"run":)" + run + R"(,"startedAt":"2025-01-31T09:05:00.5Z"}})"),
         "“run.startedAt” must be a date such as 2025-01-31T09:05:00Z."},
    };
    for (const Case& c : responses) {
        const auto result = sharedAgentDecoder().decode<AgentResponse>(c.text);
        ASSERT_FALSE(result) << c.text;
        EXPECT_EQ(result.error().description, c.description) << c.text;
    }
}

// Whatever a peer sends, decoding gives a record or a description, never an exception.
TEST(AgentWire, HostileMessagesAreDecodingFailuresNotExceptions) {
    // 200,000 bytes of balanced brackets, placed below under a key the request does not know.
    const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
    // 1e400 is beyond the range of a double. The lone \xff sits at byte 31, right after the
    // opening quote of script. In the unbalanced case, the prefix takes 24 bytes and the brackets
    // take bytes 25 to 100024, so the mismatched } is byte 100025.
    const std::pair<std::string, std::string> requests[] = {
        {R"({"command":"status","x":1e400})", "The message holds a number out of range."},
        {R"({"command":"wait","waitSeconds":-1e400})", "The message holds a number out of range."},
        {"{\"command\":\"status\",\"script\":\"\xff\"}",
         "The message isn’t valid JSON (at byte 31)."},
        {R"({"command":"status","x":)" + std::string(100'000, '[') + "}",
         "The message isn’t valid JSON (at byte 100025)."},
    };
    // Failure messages show only the first 60 bytes, keeping 100,000-byte inputs out of the log.
    for (const auto& [text, description] : requests) {
        const auto result = sharedAgentDecoder().decode<AgentRequest>(text);
        ASSERT_FALSE(result) << text.substr(0, 60);
        EXPECT_EQ(result.error().description, description) << text.substr(0, 60);
    }
    // Deep nesting under a key the record does not know is read and ignored.
    const auto nested =
        sharedAgentDecoder().decode<AgentRequest>(R"({"command":"status","x":)" + deep + "}");
    ASSERT_TRUE(nested) << nested.error().description;
    EXPECT_EQ(nested->command, AgentRequest::Command::status);

    // An out-of-range number fails a response too, even under the unknown key n.
    const auto answer = sharedAgentDecoder().decode<AgentResponse>(R"({"ok":true,"n":1e999})");
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().description, "The message holds a number out of range.");
}

// The encoder refuses infinity and NaN, which JSON cannot represent, and names the field. The NaN
// case sits inside the nested run.
TEST(AgentWire, NonFiniteNumbersCannotBeWritten) {
    AgentRequest request;
    request.waitSeconds = std::numeric_limits<double>::infinity();
    const auto text = sharedAgentEncoder().encode(request);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().description, "“waitSeconds” must be a finite number.");

    AgentResponse response;
    response.run = fullRun();
    response.run->waitedSeconds = std::nan("");
    EXPECT_FALSE(sharedAgentEncoder().encode(response));
}

// Instead of failing, the invalid byte is replaced with U+FFFD, whose UTF-8 form is the three
// bytes EF BF BD.
TEST(AgentWire, InvalidUtf8IsReplacedInsteadOfFailing) {
    AgentResponse response;
    response.error = std::string("bad \xff byte");
    EXPECT_EQ(encoded(response), "{\"error\":\"bad \xEF\xBF\xBD byte\",\"ok\":false}");
}

// now is truncated to whole seconds because the text carries no fraction. A -01:30 offset is added
// back, so midnight at -01:30 is 01:30 UTC on 29 February 2024. Each rejected string breaks one
// rule: no zone, a space separator, an impossible day, hour 24, a fraction, lowercase letters, an
// unpadded month, or an offset without a colon.
TEST(AgentWire, DatesKeepWholeSecondsInUtc) {
    EXPECT_EQ(formatAgentDate(moment(2025, 1, 31, 9, 5, 0)), "2025-01-31T09:05:00Z");
    const auto now = floor<seconds>(system_clock::now());
    EXPECT_EQ(parseAgentDate(formatAgentDate(now)), now);
    EXPECT_EQ(parseAgentDate("2024-02-29T00:00:00-01:30"), moment(2024, 2, 29, 1, 30, 0));
    for (const char* text :
         {"2025-01-31T09:05:00", "2025-01-31 09:05:00Z", "2025-02-30T00:00:00Z",
          "2025-01-31T24:00:00Z", "2025-01-31T09:05:00.000Z", "2025-01-31t09:05:00z",
          "2025-1-31T09:05:00Z", "2025-01-31T09:05:00+0200"})
        EXPECT_FALSE(parseAgentDate(text)) << text;
}

// The list must hold the eight commands that the command error text names. Matching is
// case-sensitive, and an empty word is no command.
TEST(AgentWire, WordsMatchExactly) {
    ASSERT_EQ(allAgentCommands.size(), 8u);
    for (const auto command : allAgentCommands)
        EXPECT_EQ(agentCommandFromWord(agentCommandWord(command)), command);
    EXPECT_EQ(agentCommandWord(AgentRequest::Command::restart), "restart");
    EXPECT_FALSE(agentCommandFromWord("Run"));
    EXPECT_FALSE(agentCommandFromWord(""));
    EXPECT_EQ(waitResultFromWord("timedOut"), AgentRun::WaitResult::timedOut);
    EXPECT_FALSE(waitResultFromWord("timedout"));
}

// The table has twelve names but knownKeyNames offers eleven: return maps to the same bytes as
// enter but is not offered. Lookup is case-sensitive.
TEST(AgentWire, KeyTables) {
    const auto& table = namedKeyBytes();
    EXPECT_EQ(table.size(), 12u);
    EXPECT_EQ(table.at("enter"), "\r");
    EXPECT_EQ(table.at("return"), "\r");
    EXPECT_EQ(table.at("left"), "\x1b[D");
    EXPECT_EQ(table.at("ctrl-d"), "\x04");
    EXPECT_EQ(table.find("Enter"), table.end());
    const std::vector<std::string> offered = {"enter", "tab",  "space", "backspace", "escape", "up",
                                              "down",  "left", "right", "ctrl-c",    "ctrl-d"};
    EXPECT_EQ(knownKeyNames(), offered);
    for (const auto& name : knownKeyNames())
        EXPECT_TRUE(table.contains(name)) << name;
}

// What the clients refuse is exactly what the JSON of a request would not carry unchanged.
TEST(WellFormedUtf8, IsWhatARequestCarriesUnchanged) {
    // visible is the expected output of withMalformedBytesVisible: well-formed text is unchanged
    // and each bad byte is shown as a backslash-x escape.
    const struct {
        std::string text;
        bool wellFormed;
        std::string visible;
    } cases[] = {
        {"", true, ""},
        {"/home/me/caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xef\xbf\xbf", true,
         "/home/me/café € 😀 \xef\xbf\xbf"},
        {"caf\xe9", false, "caf\\xe9"},
        {"\x80x", false, "\\x80x"},
        // Overlong forms, a surrogate, past U+10FFFF, cut short.
        {"\xc0\xaf\xe0\x80\xaf", false, "\\xc0\\xaf\\xe0\\x80\\xaf"},
        {"\xed\xa0\x80", false, "\\xed\\xa0\\x80"},
        {"\xf4\x90\x80\x80", false, "\\xf4\\x90\\x80\\x80"},
        {"a\xe2\x82", false, "a\\xe2\\x82"},
        {"\xf5\xbf\xbf\xbf", false, "\\xf5\\xbf\\xbf\\xbf"},
    };
    // A project string must come back equal after encoding and decoding exactly when it is
    // well-formed. Malformed bytes are replaced on the way, as
    // InvalidUtf8IsReplacedInsteadOfFailing shows for the encoder.
    for (const auto& c : cases) {
        EXPECT_EQ(isWellFormedUtf8(c.text), c.wellFormed) << c.visible;
        EXPECT_EQ(withMalformedBytesVisible(c.text), c.visible);
        AgentRequest request;
        request.project = c.text;
        const auto encoded = sharedAgentEncoder().encode(request);
        ASSERT_TRUE(encoded);
        const auto decoded = sharedAgentDecoder().decode<AgentRequest>(*encoded);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->project == c.text, c.wellFormed) << c.visible;
    }
}
