// A wait's pattern against what real package managers print to announce the scripts that a
// script starts: npm's "> name@version script" and "> command", the others' "$ command", a
// workspace's "packages/web dev$ command" and "web dev $ command". The pattern is in each
// announced command, and the program prints it two seconds later; a wait must end only then.
// Through the agent socket, with npm, pnpm, Yarn and Bun.
#include "AgentControllerTestSupport.h"
#include "support/TestPaths.h"

namespace ploverkit::test {
namespace {

using namespace Qt::StringLiterals;

// The program's line says "port 9999"; the command that prints it doesn't. It goes on
// running, as a server does, so that the wait ends on the match rather than on its end.
constexpr const char* kServe =
    R"(sleep 2 && node -e \"console.log('server READY on port ' + (9000 + 999))\" && sleep 30)";
constexpr const char* kPrinted = "server READY on port 9999";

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

// A model, controller and socket server whose runs use the real managers.
class NestedScriptEcho : public ::testing::Test {
protected:
    NestedScriptEcho() {
        QDir().mkpath(home());
        model_ = std::make_unique<AppModel>(store_, resolver());
        controller_ = std::make_unique<AgentController>(*model_);
        controller_->homeFolder = home();
        controller_->pollInterval = std::chrono::milliseconds(20);
        server_ = std::make_unique<AgentSocketServer>(socketPath(), controller_->handler());
        EXPECT_TRUE(server_->start());
    }

    ~NestedScriptEcho() override {
        server_.reset();
        model_->forceKillAllSessions();
        waitUntil([&] { return !model_->hasActiveSessions(); }, 5000);
    }

    QString home() const { return dir_.path() + u"/home"_s; }
    std::string socketPath() const { return (dir_.path() + u"/agent.sock"_s).toStdString(); }

    ToolResolver resolver() const {
        return ToolResolver({{u"PATH"_s, QString::fromUtf8(kToolsBin) + u":/usr/bin:/bin"_s},
                             {u"HOME"_s, home()},
                             {u"SHELL"_s, u"/bin/sh"_s},
                             {u"TMPDIR"_s, QDir::tempPath()},
                             {u"npm_config_update_notifier"_s, u"false"_s}},
                            home(), std::nullopt);
    }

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

    // Runs `script` of the open project `folder`, waiting for `until`.
    AgentResponse runUntil(const QString& folder, const std::string& script,
                           const std::string& until) {
        AgentRequest run;
        run.command = AgentRequest::Command::run;
        run.project = folder.toStdString();
        run.script = script;
        run.until = until;
        run.waitSeconds = 60;
        run.lines = 200;
        auto answer = sendOnAnotherThread(run, socketPath());
        return awaitOnMainThread(answer, 90000);
    }

    static void expectMatchedOnceItWasPrinted(const AgentResponse& answer,
                                              const std::string& printed) {
        ASSERT_TRUE(answer.ok) << answer.error.value_or("");
        ASSERT_TRUE(answer.run);
        const std::string output = answer.run->output.value_or("");
        EXPECT_EQ(answer.run->waitResult, AgentRun::WaitResult::matched) << output;
        EXPECT_NE(output.find(printed), std::string::npos) << output;
    }

    MemoryPreferencesStore store_;
    QTemporaryDir dir_;
    std::unique_ptr<AppModel> model_;
    std::unique_ptr<AgentController> controller_;
    std::unique_ptr<AgentSocketServer> server_;
};

class NestedScriptEchoOfEachManager : public NestedScriptEcho,
                                      public ::testing::WithParamInterface<PackageManager> {};

} // namespace

// "outer" runs two scripts with npm (which Bun turns into its own runs): each of them is
// announced with its command, and the second command holds the pattern.
TEST_P(NestedScriptEchoOfEachManager, AnnouncedNestedCommandsDoNotMatch) {
    const QString folder = openProject(
        u"nest"_s, nestingProject(), {{QString::fromLatin1(lockFileOf(GetParam())), QByteArray()}});
    expectMatchedOnceItWasPrinted(runUntil(folder, "outer", "server ready"), kPrinted);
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
        expectMatchedOnceItWasPrinted(runUntil(folder, script, "server ready"), kPrinted);
    }
    expectMatchedOnceItWasPrinted(runUntil(folder, "look-alike", "server ready"),
                                  "> server READY, says a line");
}

} // namespace ploverkit::test
