// A wait's pattern against the lines with which package managers announce the scripts they
// start, as those lines reach the output log (escapes gone, lines ending in LF): the
// commands' own text never matches, what the program prints does, and so does a line that
// only resembles an announcement.
#include "Ploverkit/agent/server/OutputPatternSearch.h"

#include <gtest/gtest.h>

namespace ploverkit {
namespace {

// Padded with spaces: npm's case below shows it trimmed as kServeShown, while the "$ " cases show
// it padded, so both forms must be recognised as this command.
const std::string kServe =
    "  node -e \"serve('localhost:' + 3000)\" && echo \"on localhost:3000\"  ";
const std::string kServeShown =
    "node -e \"serve('localhost:' + 3000)\" && echo \"on localhost:3000\"";
// A command over two lines; npm's case puts "> " before each line and keeps the indentation.
const std::string kTwoLines = "echo localhost:1 &&\n  echo localhost:2";

// A workspace: the project "web" and its package "@acme/api" in packages/api.
std::shared_ptr<const ScriptAnnouncements> workspace() {
    // Each entry gives a package's folder within the project ("" for the root), its name, its
    // version and its scripts.
    return std::make_shared<const ScriptAnnouncements>(std::vector<PackageScripts>{
        {"",
         "web",
         "1.0.0",
         {{"serve", kServe},
          {"both", kTwoLines},
          {"proxy", "npx serve localhost:5000"},
          {"dev", "pnpm -r dev"}}},
        {"packages/api", "@acme/api", "2.0.0", {{"dev", "node api.js localhost:4000"}}},
    });
}

// Always searches from offset 0, and repeats up to calls times because a call may return false
// before the search is decided.
bool foundAfterCalls(OutputPatternSearch& search, const ProcessOutputLog& log, int calls = 50) {
    for (int i = 0; i < calls; ++i) {
        if (search.isFoundIn(log, 0))
            return true;
    }
    return false;
}

TEST(ScriptAnnouncementsTest, AnnouncementsOfTheProjectsScriptsAreNeverSearched) {
    const std::string npmServe = "\n> web@1.0.0 serve\n> " + kServeShown + "\n\n";
    const std::string apiDev = "node api.js localhost:4000";
    struct Case {
        const char* name;
        std::string announced;
    };
    const Case cases[] = {
        {"npm", npmServe},
        {"pnpm, Yarn", "$ " + kServe + "\n"},
        {"Bun", "$   " + kServe + "\n"},
        {"Yarn's banner", "yarn run v1.22.22\n$ " + kServe + "\n"},
        {"npm, two lines", "\n> web@1.0.0 both\n> echo localhost:1 &&\n>   echo localhost:2\n\n"},
        {"others, two lines", "$ " + kTwoLines + "\n"},
        {"npm's spinner left in front",
         "\xE2\xA0\x99\n\xE2\xA0\x99> web@1.0.0 serve\n> " + kServeShown + "\n"},
        {"npm, a workspace package's", "\n> @acme/api@2.0.0 dev\n> " + apiDev + "\n\n"},
        {"npm, with arguments", "\n> @acme/api@2.0.0 dev\n> " + apiDev + " --port 9\n\n"},
        {"others, with arguments", "$ " + apiDev + " --port 9\n"},
        {"Bun's own runner for npx", "$ bun x serve localhost:5000\n"},
        {"pnpm, recursive", "\npackages/api dev$ " + apiDev + "\n"},
        {"pnpm, cut short", "packages/api dev$ node api.js localh\xE2\x80\xA6\n"},
        {"pnpm, in its frame",
         "\xE2\x94\x82 > @acme/api@2.0.0 dev\n\xE2\x94\x82 > " + apiDev + "\n"},
        {"pnpm, streamed",
         "packages/api dev: > @acme/api@2.0.0 dev\npackages/api dev: > " + apiDev + "\n"},
        {"Bun, filtered", "@acme/api dev $ " + apiDev + "\n"},
        {"Yarn, a workspace's", "> @acme/api\n$ " + apiDev + "\n"},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        auto search = OutputPatternSearch::make(std::string("localhost:[0-9]+"), workspace());
        ProcessOutputLog log;
        // Fed one byte at a time, so no prefix of an announcement may match, including one that
        // stops inside a multi-byte character.
        for (const char byte : item.announced) {
            log.append(std::string(1, byte));
            ASSERT_FALSE(foundAfterCalls(*search, log)) << log.text();
        }
        // This line looks like npm's echo but is no script's command; with no digits after the
        // colon it cannot match until "3000" arrives.
        log.append("starting\n> not the command: localhost:");
        EXPECT_FALSE(foundAfterCalls(*search, log));
        log.append("3000\n");
        EXPECT_TRUE(foundAfterCalls(*search, log));
    }

    // All at once, and a pattern searched as plain text.
    auto search = OutputPatternSearch::make(std::string("localhost:[0-9]+"), workspace());
    ProcessOutputLog log;
    // Announcement and program line arrive in one append, and only the program's line holds the
    // match.
    log.append(npmServe + "listening on localhost:3000\n");
    EXPECT_TRUE(foundAfterCalls(*search, log));
    // "(UP" is not a valid expression, so it is searched as plain text; the script "up" echoes
    // "(up", so only the program's own "(up" line may match.
    auto plain = OutputPatternSearch::make(
        std::string("(UP"), std::make_shared<const ScriptAnnouncements>(std::vector<PackageScripts>{
                                {"", "web", "1.0.0", {{"up", "echo '(up'"}}}}));
    ASSERT_TRUE(plain->isPlainText());
    ProcessOutputLog plainLog;
    plainLog.append("\n> web@1.0.0 up\n> echo '(up'\n\n");
    EXPECT_FALSE(plain->isFoundIn(plainLog, 0));
    plainLog.append("(up\n");
    EXPECT_TRUE(plain->isFoundIn(plainLog, 0));
}

// Lines that look like announcements but announce none of the project's scripts are what a
// program printed.
TEST(ScriptAnnouncementsTest, LinesThatOnlyLookLikeAnnouncementsAreSearched) {
    // Each line differs from every real announcement: 4000x and 40001 extend api's command,
    // packages/web and @acme/web name no folder or package of the workspace, the framed and
    // streamed lines hold no command, the echo is only part of serve's command, and the last lacks
    // a version.
    const char* printed[] = {
        "$ node api.js localhost:4000x",
        "> node api.js localhost:40001",
        "packages/web dev$ node api.js localhost:4000",
        "@acme/web dev $ node api.js localhost:4000",
        "\xE2\x94\x82 listening on localhost:3000",
        "packages/api dev: listening on localhost:3000",
        "$ echo \"on localhost:3000\"",
        "> @acme/api listens on localhost:4000",
    };
    for (const char* line : printed) {
        SCOPED_TRACE(line);
        auto search = OutputPatternSearch::make(std::string("localhost:[0-9]+"), workspace());
        ProcessOutputLog log;
        log.append(std::string(line) + "\n");
        EXPECT_TRUE(foundAfterCalls(*search, log));
    }
}

} // namespace
} // namespace ploverkit
