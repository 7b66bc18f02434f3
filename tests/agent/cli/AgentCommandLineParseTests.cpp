/*
 * Tests for cli::parse, which turns the words after the program name, plus a current folder, into
 * either an Invocation or a UsageError; the current folder is either a path or the reason it
 * couldn't be read. Each table case builds its expected Invocation by setting the command and then
 * applying a lambda. Fields the lambda doesn't set keep their defaults, so the comparison also
 * proves the parser left them alone. The cases cover option values, relative folders resolved
 * against the current one, clamped and refused numbers, key names, and UTF-8 checks on what would
 * be sent. The last test covers how commandWords and runIfRequested pick out the command line.
 */
#include "Ploverkit/agent/cli/AgentCommandLine.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>

using namespace ploverkit;
namespace cli = ploverkit::AgentCommandLine;
using Command = AgentRequest::Command;

namespace {

// The current folder handed to most parses; relative folders resolve against it, so "../blog"
// becomes "/home/me/blog".
const std::string here = "/home/me/shop";

// Starts from a default Invocation, so each case's lambda names only the fields parse should set;
// status with no -p keeps an empty project.
cli::Invocation invocation(Command command, const std::function<void(cli::Invocation&)>& change) {
    cli::Invocation result;
    result.request.command = command;
    change(result);
    return result;
}

// Reduces a parse to its message so error tables compare plain strings; "(parsed)" turns an
// unexpected success into a mismatch instead of reading error() from a success.
std::string usageMessage(const std::vector<std::string>& words) {
    const auto parsed = cli::parse(words, here);
    return parsed ? "(parsed)" : parsed.error().message;
}

// Brackets each word so empty words and spaces show in failure output; {"input","dev",""} prints
// "[input][dev][]".
std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const auto& word : words)
        text += "[" + word + "]";
    return text;
}

} // namespace

TEST(CommandLineParse, BuildsRequests) {
    struct Case {
        std::vector<std::string> words;
        cli::Invocation expected;
    };
    // Status with no -p leaves project unset, while open with no folder fills in the current
    // folder; a later -p wins over a positional folder, as the sub/. case shows.
    const std::vector<Case> cases = {
        {{"status"}, invocation(Command::status, [](auto&) {})},
        {{"status", "--json", "-p", "../blog"},
         invocation(Command::status,
                    [](auto& i) {
                        // "../blog" is joined to the current folder and normalised:
                        // /home/me/shop/../blog gives /home/me/blog.
                        i.request.project = "/home/me/blog";
                        i.json = true;
                    })},
        {{"open"}, invocation(Command::open, [](auto& i) { i.request.project = here; })},
        {{"open", "~root"},
         invocation(Command::open, [](auto& i) { i.request.project = "/root"; })},
        {{"open", "sub/.", "-p", "/srv/x"},
         invocation(Command::open, [](auto& i) { i.request.project = "/srv/x"; })},
        {{"run", "dev", "--until", "localhost:[0-9]+", "-w", "2.5", "-n", "+7"},
         invocation(Command::run,
                    [](auto& i) {
                        i.request.project = here;
                        i.request.script = "dev";
                        i.request.until = "localhost:[0-9]+";
                        i.request.waitSeconds = 2.5;
                        // "+7" reads as 7: a leading plus is allowed in a line count.
                        i.request.lines = 7;
                    })},
        // A value is the next word whatever it looks like; a later option replaces it.
        {{"wait", "-u", "-x", "dev", "-p", "/a", "--project", "/b", "-w", "1", "-w", "0x1p3"},
         invocation(Command::wait,
                    [](auto& i) {
                        i.request.project = "/b";
                        i.request.script = "dev";
                        i.request.until = "-x";
                        // "0x1p3" is a hexadecimal float, 1 × 2^3 = 8 seconds, replacing the
                        // earlier "-w 1".
                        i.request.waitSeconds = 8.0;
                    })},
        {{"output", "-", "--lines", "5000", "--wait", "1000"},
         invocation(Command::output,
                    [](auto& i) {
                        i.request.project = here;
                        i.request.script = "-";
                        // "-" is a script name, not an option; 5000 lines is clamped to the 2000
                        // cap and 1000 seconds to 600.
                        i.request.lines = 2000;
                        i.request.waitSeconds = 600.0;
                    })},
        {{"stop", "dev", "-n", "99999999999999999999999", "-w", "0"},
         invocation(Command::stop,
                    [](auto& i) {
                        i.request.project = here;
                        i.request.script = "dev";
                        // A count far beyond the 64-bit range still clamps to 2000 instead of
                        // failing, and zero seconds is allowed.
                        i.request.lines = 2000;
                        i.request.waitSeconds = 0.0;
                    })},
        // Keys are checked for every command but sent only with input.
        {{"restart", "dev", "--key", "tab"},
         invocation(Command::restart,
                    [](auto& i) {
                        i.request.project = here;
                        // Keys stays unset even though "tab" was checked.
                        i.request.script = "dev";
                    })},
        {{"input", "dev"},
         invocation(Command::input,
                    [](auto& i) {
                        i.request.project = here;
                        i.request.script = "dev";
                        // With neither text nor --no-enter, input sends a lone enter.
                        i.request.keys = std::vector<std::string>{"enter"};
                    })},
        {{"input", "dev", "yes", "please", "--no-enter"},
         invocation(Command::input,
                    [](auto& i) {
                        i.request.project = here;
                        i.request.script = "dev";
                        i.request.text = "yes please";
                        // --no-enter leaves keys present but empty, which compares unequal to
                        // unset; the text words are joined with single spaces.
                        i.request.keys = std::vector<std::string>{};
                    })},
        {{"input", "create", "--key", "DOWN", "-k", "Ctrl-C", "--key", "return"},
         invocation(
             Command::input,
             [](auto& i) {
                 i.request.project = here;
                 i.request.script = "create";
                 // Keys are lower-cased and kept in the order given, with the default enter
                 // appended after them.
                 i.request.keys = std::vector<std::string>{"down", "ctrl-c", "return", "enter"};
             })},
        {{"input", "dev", "--", "-x", "--json"},
         invocation(Command::input,
                    [](auto& i) {
                        i.request.project = here;
                        i.request.script = "dev";
                        // After "--" every word is text, even ones that look like options.
                        i.request.text = "-x --json";
                        i.request.keys = std::vector<std::string>{"enter"};
                    })},
        {{"input", "dev", ""},
         invocation(Command::input,
                    [](auto& i) {
                        i.request.project = here;
                        i.request.script = "dev";
                        // An empty word adds no text, so text stays unset and only the default
                        // enter goes.
                        i.request.keys = std::vector<std::string>{"enter"};
                    })},
    };
    for (const auto& c : cases) {
        const auto parsed = cli::parse(c.words, here);
        // ASSERT stops at the first failing case, so the dereference that follows never reads an
        // error.
        ASSERT_TRUE(parsed) << joined(c.words) << ": " << parsed.error().message;
        EXPECT_EQ(*parsed, c.expected) << joined(c.words);
    }
}

TEST(CommandLineParse, UsageErrors) {
    // Known key names in the order the unknown-key message lists them.
    const std::string knownKeys = "enter, tab, space, backspace, escape, up, down, left, right, "
                                  "ctrl-c, ctrl-d";
    struct Case {
        std::vector<std::string> words;
        std::string message;
    };
    // An empty word list reports an empty command name, and command names are case sensitive, so
    // "Run" is unknown. Bytes that break UTF-8 appear as \x escapes in messages, while valid ones
    // such as é stay as they are. Folders are reported after resolving against the current folder.
    const std::vector<Case> cases = {
        {{}, "Unknown command “”."},
        {{"mcp"}, "Unknown command “mcp”."},
        {{"Run", "dev"}, "Unknown command “Run”."},
        {{"status", "dev"}, "status takes no script name."},
        {{"open", "a", "b"}, "open takes one folder."},
        {{"run"}, "Name the script, as in “ploverkit run dev”."},
        {{"restart", "--json"}, "Name the script, as in “ploverkit restart dev”."},
        {{"run", "dev", "test"}, "run takes one script name."},
        {{"wait", "a", "b"}, "wait takes one script name."},
        {{"input"}, "Name the script to type into."},
        {{"input", "dev", "--no-enter"}, "Give some text or keys to type."},
        {{"input", "dev", "-x"}, "Unknown option “-x”."},
        {{"run", "dev", "--verbose"}, "Unknown option “--verbose”."},
        {{"run", "dev", "--wait"}, "--wait needs a value."},
        {{"run", "dev", "-k"}, "-k needs a value."},
        {{"run", "dev", "-p"}, "-p needs a value."},
        {{"input", "dev", "--key", "f1"},
         "Ploverkit doesn’t know the key “f1”. It knows " + knownKeys + "."},
        {{"status", "-k", "F1"},
         "Ploverkit doesn’t know the key “f1”. It knows " + knownKeys + "."},
        // Lower case as Unicode has it, not only for ASCII letters.
        {{"status", "-k", "ÄB"},
         "Ploverkit doesn’t know the key “äb”. It knows " + knownKeys + "."},
        {{"status", "-k", "ΣΠ"},
         "Ploverkit doesn’t know the key “σπ”. It knows " + knownKeys + "."},
        // The first failing word decides.
        {{"run", "--lines", "0", "--wait", "x"}, "--lines takes a number of lines, not “0”."},
        // Sent as JSON, bytes that aren't UTF-8 would arrive replaced and name another folder
        // or script, or type other text.
        {{"run", "-p", "/r/caf\xe9", "dev"},
         "Ploverkit can’t use the folder “/r/caf\\xe9”: its path isn’t valid UTF-8."},
        {{"status", "--project", "caf\xc3\xa9/\xc0\xaf"},
         "Ploverkit can’t use the folder “/home/me/shop/café/\\xc0\\xaf”: its path isn’t valid "
         "UTF-8."},
        {{"open", "\xed\xa0\x80"},
         "Ploverkit can’t use the folder “/home/me/shop/\\xed\\xa0\\x80”: its path isn’t "
         "valid UTF-8."},
        {{"run", "t\xff"}, "The script name “t\\xff” isn’t valid UTF-8."},
        {{"stop", "caf\xe9"}, "The script name “caf\\xe9” isn’t valid UTF-8."},
        {{"input", "\xf4\x90\x80\x80", "y"},
         "The script name “\\xf4\\x90\\x80\\x80” isn’t valid UTF-8."},
        {{"input", "dev", "caf\xe9"}, "The text to type isn’t valid UTF-8."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(usageMessage(c.words), c.message) << joined(c.words);
}

// Without a readable current folder only the words that need it fail, with its reason alone
// (no usage hint follows it); absolute and ~ folders, and status of every project, still
// parse.
TEST(CommandLineParse, AnUnreadableCurrentFolderFailsOnlyWhatNeedsIt) {
    // The error expected for every word list that needs the folder: exactly this text, with
    // isAboutUsage false.
    const std::string reason =
        "Ploverkit couldn’t read the current folder: No such file or directory";
    // unexpected(reason) makes the CurrentFolder hold the failure instead of a path.
    const cli::CurrentFolder unreadable = unexpected(reason);
    // Each of these needs the current folder: run, output, input and open with no -p or folder, or
    // a relative one such as "..", "sub" or ".".
    for (const std::vector<std::string>& words :
         std::vector<std::vector<std::string>>{{"run", "dev"},
                                               {"output", "dev", "--json"},
                                               {"input", "dev", "y"},
                                               {"open"},
                                               {"open", ".."},
                                               {"status", "-p", "sub"},
                                               {"stop", "dev", "-p", "."}}) {
        const auto parsed = cli::parse(words, unreadable);
        ASSERT_FALSE(parsed) << joined(words);
        EXPECT_EQ(parsed.error(), (cli::UsageError{reason, false})) << joined(words);
    }
    // None of these touches the current folder: status without -p sends no project, and absolute
    // or ~ folders resolve on their own.
    for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
             {"status"}, {"run", "dev", "-p", "/srv/shop"}, {"open", "~root"}}) {
        const auto parsed = cli::parse(words, unreadable);
        EXPECT_TRUE(parsed) << joined(words);
    }
    // Usage comes first: words that don't parse say so whatever the folder.
    EXPECT_TRUE(cli::parse({"run"}, unreadable).error().isAboutUsage);
}

// A current folder whose path isn't UTF-8 is refused, with the folder as the reason, by the
// words that would send it; the words that don't need it still parse.
TEST(CommandLineParse, ACurrentFolderThatIsNotUtf8FailsOnlyWhatNeedsIt) {
    // The final byte makes this path invalid UTF-8; the expected reason shows it as an escape.
    const std::string folder = "/r/caf\xe9";
    const std::string reason =
        "Ploverkit can’t use the folder “/r/caf\\xe9”: its path isn’t valid UTF-8.";
    for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
             {"run", "dev"}, {"open"}, {"input", "dev", "y"}, {"status", "-p", "."}}) {
        const auto parsed = cli::parse(words, folder);
        ASSERT_FALSE(parsed) << joined(words);
        EXPECT_EQ(parsed.error(), (cli::UsageError{reason, false})) << joined(words);
    }
    // "open .." parses because the resolved folder, "/r", is valid UTF-8: the check applies to the
    // resolved path, not to the current folder itself.
    for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
             {"status"}, {"run", "dev", "-p", "/srv/shop"}, {"open", ".."}}) {
        const auto parsed = cli::parse(words, folder);
        EXPECT_TRUE(parsed) << joined(words) << ": " << parsed.error().message;
    }
}

// -w refuses negatives, infinities, NaN, empty or padded words, trailing units, overflow such as
// 1e999, bare or doubled prefixes and commas; the message quotes the word exactly as given.
TEST(CommandLineParse, NumbersThatAreRefused) {
    for (const std::string value : {"-1", "inf", "-inf", "infinity", "nan", "NaN", "", " 5", "5 ",
                                    "5s", "1e999", "0x", "--5", "+-5", "1,5"})
        EXPECT_EQ(usageMessage({"run", "dev", "-w", value}),
                  "-w takes a number of seconds, not “" + value + "”.")
            << value;
    // --lines refuses zero in any sign, negatives, anything but a plain whole number (2.5, 1e3,
    // 0x10), a sign with no digits, and a negative too large for 64 bits.
    for (const std::string value : {"0", "-0", "+0", "-5", "x", "", " 5", "5 ", "2.5", "1e3",
                                    "0x10", "++5", "+", "-99999999999999999999"})
        EXPECT_EQ(usageMessage({"run", "dev", "--lines", value}),
                  "--lines takes a number of lines, not “" + value + "”.")
            << value;
}

TEST(CommandLineParse, NumbersThatRead) {
    // "-0" yields positive zero, 600.5 clamps to 600, and 1e-999 underflows to 0 instead of
    // failing.
    const std::vector<std::pair<std::string, double>> waits = {
        {"0", 0},     {"-0", 0},      {"+1.5", 1.5}, {".5", 0.5},    {"5.", 5},
        {"1e2", 100}, {"0X1.8p1", 3}, {"600", 600},  {"600.5", 600}, {"1e-999", 0},
    };
    for (const auto& [word, seconds] : waits) {
        const auto parsed = cli::parse({"run", "dev", "--wait", word}, here);
        ASSERT_TRUE(parsed) << word;
        EXPECT_EQ(parsed->request.waitSeconds, seconds) << word;
        // waitSeconds is optional, hence the dereference; the sign bit must be clear even when the
        // word was "-0".
        EXPECT_FALSE(std::signbit(*parsed->request.waitSeconds)) << word;
    }
    // Leading zeros and a plus sign are accepted, and 2001 clamps to the 2000 cap.
    const std::vector<std::pair<std::string, std::int64_t>> lineCounts = {
        {"1", 1},       {"+40", 40},    {"007", 7},
        {"2000", 2000}, {"2001", 2000}, {"00000000000000000000012", 12},
    };
    for (const auto& [word, lines] : lineCounts) {
        const auto parsed = cli::parse({"output", "dev", "-n", word}, here);
        ASSERT_TRUE(parsed) << word;
        EXPECT_EQ(parsed->request.lines, lines) << word;
    }
}

TEST(CommandLineWords, SelectTheCommandLineOnlyAsTheFirstArgument) {
    // The set also holds words parse rejects, such as mcp and the help and version forms; these
    // still count as command words when choosing the command line.
    EXPECT_EQ(cli::commandWords(),
              (std::set<std::string, std::less<>>{"status", "open", "run", "stop", "restart",
                                                  "output", "wait", "input", "mcp", "help",
                                                  "--help", "-h", "version", "--version"}));
    // runIfRequested returns false unless the first argument after the program name is exactly a
    // command word; no arguments, a path, an option before the command or a different case all
    // leave it false.
    EXPECT_FALSE(cli::runIfRequested(std::vector<std::string>{"ploverkit"}));
    EXPECT_FALSE(cli::runIfRequested(std::vector<std::string>{"ploverkit", "/home/me/shop"}));
    EXPECT_FALSE(cli::runIfRequested(std::vector<std::string>{"ploverkit", "--json", "status"}));
    EXPECT_FALSE(cli::runIfRequested(std::vector<std::string>{"ploverkit", "Status"}));
}
