// A wait's pattern against what real package managers print to announce the scripts that a
// script starts: npm's "> name@version script" and "> command", the others' "$ command", a
// workspace's "packages/web dev$ command" and "web dev $ command". The pattern is in each
// announced command, and the program prints it two seconds later; a wait must end only then.
// Through the agent socket, with npm, pnpm, Yarn and Bun.
#include "AgentControllerTestSupport.h"

#include <chrono>
#include <thread>
#include <unistd.h>

namespace ploverkit::test {
namespace {

using namespace Qt::StringLiterals;

// The program's line says "port 9999"; the command that prints it doesn't. It goes on
// running, as a server does, so that the wait ends on the match rather than on its end.
constexpr const char* kServe =
    R"(sleep 2 && node -e \"console.log('server READY on port ' + (9000 + 999))\" && sleep 30)";
constexpr const char* kPrinted = "server READY on port 9999";
// Enough of the output to hold every announcement and the program's line.
constexpr std::int64_t kShownLines = 200;

QByteArray nestingProject() {
    return QByteArray(R"({
  "name": "nest",
  "version": "1.0.0",
  "scripts": {
    "outer": "npm run warm && npm run serve",
    "warm": "echo warming up",
    "serve": ")") +
           kServe + R"("
  }
})";
}

QByteArray workspaceRoot() {
    return R"({
  "name": "ws",
  "version": "1.0.0",
  "private": true,
  "workspaces": ["packages/*"],
  "scripts": {
    "pnpm-all": "pnpm -r dev",
    "pnpm-parallel": "pnpm -r --parallel dev",
    "pnpm-filtered": "pnpm --filter web dev",
    "npm-workspace": "npm run dev -w web",
    "yarn-workspace": "yarn workspace web dev",
    "bun-filtered": "bun --filter web dev",
    "look-alike": "sleep 2 && echo '> server READY, says a line that only looks like an echo' && sleep 30"
  }
})";
}

QByteArray webPackage() {
    return QByteArray(R"({ "name": "web", "version": "0.1.0", "scripts": { "dev": ")") + kServe +
           R"(" } })";
}

class NestedScriptEcho : public RealManagersAgentTest {
protected:
    // Opens the project folder `name` under the home folder, holding `packageJson`.
    QString openProject(const QString& name, const QByteArray& packageJson,
                        const std::map<QString, QByteArray>& otherFiles = {}) {
        const QString folder = home() + u"/"_s + name;
        writeFile(folder + u"/package.json"_s, packageJson);
        for (const auto& [path, content] : otherFiles)
            writeFile(folder + u"/"_s + path, content);
        EXPECT_TRUE(model_->openProject(folder, true));
        return folder;
    }

    static void expectMatchedOnceItWasPrinted(const AgentResponse& answer,
                                              const std::string& printed) {
        ASSERT_TRUE(answer.ok) << answer.error.value_or("");
        ASSERT_TRUE(answer.run);
        const std::string output = answer.run->output.value_or("");
        EXPECT_EQ(answer.run->waitResult, AgentRun::WaitResult::matched) << output;
        EXPECT_NE(output.find(printed), std::string::npos) << output;
    }
};

class NestedScriptEchoOfEachManager : public NestedScriptEcho,
                                      public ::testing::WithParamInterface<PackageManager> {};

} // namespace

// "outer" runs two scripts with npm (which Bun turns into its own runs): each of them is
// announced with its command, and the second command holds the pattern.
TEST_P(NestedScriptEchoOfEachManager, AnnouncedNestedCommandsDoNotMatch) {
    const QString folder = openProject(
        u"nest"_s, nestingProject(), {{QString::fromLatin1(lockFileOf(GetParam())), QByteArray()}});
    expectMatchedOnceItWasPrinted(runScript(folder, "outer", "server ready", kShownLines),
                                  kPrinted);
}

INSTANTIATE_TEST_SUITE_P(AllManagers, NestedScriptEchoOfEachManager,
                         ::testing::Values(PackageManager::npm, PackageManager::pnpm,
                                           PackageManager::yarn, PackageManager::bun),
                         [](const auto& test) { return rawValue(test.param).toStdString(); });

// A workspace's root scripts run a package's script through each manager's own way of
// reaching the packages; a line that merely looks like an announcement still matches.
TEST_F(NestedScriptEcho, AnnouncedWorkspacePackageCommandsDoNotMatch) {
    const QString folder = openProject(
        u"ws"_s, workspaceRoot(),
        {{u"pnpm-workspace.yaml"_s, "packages:\n  - 'packages/*'\n"},
         {u"packages/web/package.json"_s, webPackage()},
         {u"packages/api/package.json"_s,
          R"({ "name": "@acme/api", "version": "2.0.0", "scripts": { "dev": "echo api up" } })"}});
    for (const char* script : {"pnpm-all", "pnpm-parallel", "pnpm-filtered", "npm-workspace",
                               "yarn-workspace", "bun-filtered"}) {
        SCOPED_TRACE(script);
        expectMatchedOnceItWasPrinted(runScript(folder, script, "server ready", kShownLines),
                                      kPrinted);
    }
    expectMatchedOnceItWasPrinted(runScript(folder, "look-alike", "server ready", kShownLines),
                                  "> server READY, says a line");
}

// The project's scripts are read off the main thread, and a busy machine may read them after
// npm has announced the nested script's command. The search waits for them: the match comes
// once the program has printed, never on the announcement.
TEST_F(NestedScriptEcho, ScriptsReadAfterTheAnnouncementStillKeepItFromMatching) {
    const QString folder = openProject(u"slow"_s, R"({
  "name": "slow",
  "version": "1.0.0",
  "scripts": {
    "outer": "npm run serve",
    "serve": "sleep 3 && node -e \"console.log('server READY on port ' + (9000 + 999))\" && touch printed && sleep 30"
  }
})");
    // As a disk that answers late: the scripts are known only once the program has printed.
    controller_->readPackages = [](const std::string& projectFolder) {
        const std::string printed = projectFolder + "/printed";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (::access(printed.c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return readWorkspacePackages(projectFolder);
    };
    expectMatchedOnceItWasPrinted(runScript(folder, "outer", "server ready", kShownLines),
                                  kPrinted);
}

} // namespace ploverkit::test
