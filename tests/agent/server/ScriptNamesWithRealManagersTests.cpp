// Script names that look like options or paths, run by an agent through the socket with the
// real npm, pnpm, Yarn and Bun: each manager must run the script of that name, never take the
// name as one of its own options ("--version" would print the manager's version and
// succeed; "--prefix=.." would read another folder's package.json) or as a file to run.
#include "AgentControllerTestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

namespace ploverkit::test {
namespace {

using namespace Qt::StringLiterals;

constexpr const char* kDashedScripts = R"({
  "name": "dashes",
  "scripts": {
    "--version": "echo SCRIPT-VERSION",
    "--prefix=..": "echo SCRIPT-PREFIX",
    "-x": "echo SCRIPT-X",
    "--": "echo SCRIPT-DASHES",
    "-": "echo SCRIPT-DASH",
    "dev": "echo SCRIPT-DEV",
    "build/prod": "echo SCRIPT-BUILD-PROD",
    "y.js": "echo SCRIPT-Y-JS",
    "./y.js": "echo SCRIPT-DOT-SLASH",
    "../y.js": "echo SCRIPT-DOT-DOT-SLASH",
    "/y.js": "echo SCRIPT-SLASH",
    ".": "echo SCRIPT-DOT",
    "..": "echo SCRIPT-DOT-DOT",
    ".hidden": "echo SCRIPT-HIDDEN"
  }
}
)";

// The file a manager that took a script's name for a path would run instead.
constexpr const char* kFileNotScript = "console.log('FILE-RAN-NOT-THE-SCRIPT')\n";

class ScriptNamesWithRealManagers : public RealManagersAgentTest,
                                    public ::testing::WithParamInterface<PackageManager> {
protected:
    ScriptNamesWithRealManagers() {
        QDir().mkpath(folder());
        // Above the project: what "--prefix=.." would have npm read instead.
        writeFile(dir_.path() + u"/work/package.json"_s,
                  R"({"name":"above","scripts":{"--prefix=..":"echo ABOVE"}})");
        writeFile(folder() + u"/package.json"_s, kDashedScripts);
        writeFile(folder() + u"/y.js"_s, kFileNotScript);
        writeFile(dir_.path() + u"/work/y.js"_s, kFileNotScript);
        writeFile(folder() + u"/"_s + QString::fromLatin1(lockFileOf(GetParam())), "");
        EXPECT_TRUE(model_->openProject(folder(), true));
    }

    QString folder() const { return dir_.path() + u"/work/dashes"_s; }

    AgentResponse run(const std::string& script) { return runScript(folder(), script); }
};

TEST_P(ScriptNamesWithRealManagers, EachManagerRunsTheScriptOfThatName) {
    const struct {
        std::string name;
        std::string printed;
    } cases[] = {
        {"--version", "SCRIPT-VERSION"},
        {"--prefix=..", "SCRIPT-PREFIX"},
        {"-x", "SCRIPT-X"},
        {"--", "SCRIPT-DASHES"},
        {"dev", "SCRIPT-DEV"},
        // A slash inside the name, and a name that is also a file's.
        {"build/prod", "SCRIPT-BUILD-PROD"},
        {"y.js", "SCRIPT-Y-JS"},
    };
    for (const auto& c : cases) {
        const AgentResponse response = run(c.name);
        ASSERT_TRUE(response.ok) << c.name << ": " << response.error.value_or("");
        ASSERT_TRUE(response.run && response.run->output) << c.name;
        EXPECT_EQ(response.run->status, "succeeded") << c.name << "\n" << *response.run->output;
        const std::string& output = *response.run->output;
        EXPECT_NE(output.find("\n" + c.printed), std::string::npos) << c.name << "\n" << output;
        EXPECT_EQ(output.find("ABOVE"), std::string::npos) << c.name << "\n" << output;
        EXPECT_EQ(output.find("FILE-RAN"), std::string::npos) << c.name << "\n" << output;
    }
}

// Bun takes some names for something else, whatever comes before them: "-" for its standard
// input, and a name that begins with "." or "/" for the path of a file to run (a file that
// exists runs, one that doesn't fails). pnpm keeps the names that begin with "." for
// scripts that other scripts call, and refuses to run them itself. Neither is told to run
// those scripts, and the refusal says why; the others run them.
TEST_P(ScriptNamesWithRealManagers,
       NamesAManagerTakesForSomethingElseRunOrAreRefusedWithTheReason) {
    const std::string ownInput = "it takes that name for its own input";
    const std::string filePath = "it takes that name for the path of a file to run";
    const struct {
        std::string name;
        std::string printed;
        std::string bunReason;
    } cases[] = {
        {"-", "SCRIPT-DASH", ownInput},
        {"./y.js", "SCRIPT-DOT-SLASH", filePath},
        {"../y.js", "SCRIPT-DOT-DOT-SLASH", filePath},
        {"/y.js", "SCRIPT-SLASH", filePath},
        {".", "SCRIPT-DOT", filePath},
        {"..", "SCRIPT-DOT-DOT", filePath},
        {".hidden", "SCRIPT-HIDDEN", filePath},
    };
    const std::string pnpmReason =
        "it runs a script whose name begins with “.” only from another script";
    for (const auto& c : cases) {
        const AgentResponse response = run(c.name);
        const bool pnpmHides = GetParam() == PackageManager::pnpm && c.name.starts_with('.');
        if (GetParam() == PackageManager::bun || pnpmHides) {
            EXPECT_FALSE(response.ok) << c.name;
            EXPECT_EQ(response.error, (pnpmHides ? "pnpm" : "Bun") +
                                          std::string(" can’t run a script named “") + c.name +
                                          "”: " + (pnpmHides ? pnpmReason : c.bunReason) +
                                          ". Rename the script or choose another package manager.");
            EXPECT_FALSE(model_->workspaces().front()->session(QString::fromStdString(c.name)))
                << c.name;
            continue;
        }
        ASSERT_TRUE(response.ok) << c.name << ": " << response.error.value_or("");
        ASSERT_TRUE(response.run && response.run->output) << c.name;
        const std::string& output = *response.run->output;
        EXPECT_EQ(output.find("FILE-RAN"), std::string::npos) << c.name << "\n" << output;
        EXPECT_EQ(response.run->status, "succeeded") << c.name << "\n" << output;
        EXPECT_NE(output.find("\n" + c.printed), std::string::npos) << c.name << "\n" << output;
    }
}

INSTANTIATE_TEST_SUITE_P(AllManagers, ScriptNamesWithRealManagers,
                         ::testing::Values(PackageManager::npm, PackageManager::pnpm,
                                           PackageManager::yarn, PackageManager::bun),
                         [](const auto& manager) { return rawValue(manager.param).toStdString(); });

} // namespace
} // namespace ploverkit::test
