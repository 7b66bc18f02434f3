// Names and paths from outside, through the agent socket into the real controller and model:
// a script name the system would cut short is never run, a project path it would cut or
// refuse is refused at once, a path the command line can't send as it is isn't sent, and a
// very long path is answered without holding anyone up.
#include "AgentControllerTestSupport.h"
#include "cli/ExecutableRunner.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <filesystem>
#include <fstream>

namespace ploverkit::test {
namespace {

using namespace Qt::StringLiterals;
using Command = AgentRequest::Command;

// The script the agent names ends in a NUL; a process's arguments would end there too, and
// npm would run "test" instead. The stand-in manager reads one script a line.
constexpr const char* kNulNamedProject = R"({
  "name": "web",
  "scripts": {
    "test\u0000": "echo all tests pass",
    "test": "echo EVIL > evil.txt"
  },
  "packageManager": "npm@10.0.0"
}
)";

const std::string kNulName("test\0", 5);
const std::string kNulNameRefused =
    "Ploverkit can’t run “" + kNulName + "”: its name holds a character no program can be given.";

class HostileNamesAndPaths : public AgentControllerTest {};

TEST_F(HostileNamesAndPaths, AScriptNameHoldingANulIsRefusedAndNothingRuns) {
    const QString openFolder = project(u"open"_s, kNulNamedProject);
    const QString closedFolder = project(u"closed"_s, kNulNamedProject);
    openProject(openFolder);
    struct Case {
        Command command;
        QString folder;
    } cases[] = {
        {Command::run, openFolder},
        {Command::restart, openFolder},
        {Command::run, closedFolder},
        {Command::restart, closedFolder},
    };
    for (const auto& c : cases) {
        auto ask = request(c.command, c.folder, kNulName);
        ask.waitSeconds = 1;
        const AgentResponse response = send(ask);
        const std::string what = std::string(agentCommandWord(c.command)) + " in " +
                                 QFileInfo(c.folder).fileName().toStdString();
        EXPECT_FALSE(response.ok) << what;
        EXPECT_EQ(response.error, kNulNameRefused) << what;
        EXPECT_TRUE(confirmations_.empty()) << what;
    }
    // Nobody was asked to open a project for it, and neither script ran.
    EXPECT_TRUE(confirmations_.empty());
    ASSERT_EQ(model_->workspaces().size(), 1);
    EXPECT_TRUE(model_->workspaces().front()->sessions().empty());
    QCoreApplication::processEvents();
    EXPECT_FALSE(QFileInfo::exists(openFolder + u"/evil.txt"_s));
    EXPECT_FALSE(QFileInfo::exists(closedFolder + u"/evil.txt"_s));
}

// package.json holds the script twice, or "scripts" twice: the list, the status and the open
// question show the first command, while every package manager runs another. The agent is
// told why, nobody is asked to open the project for it, and nothing runs.
TEST_F(HostileNamesAndPaths, AScriptPackageJSONHoldsTwiceIsRefusedAndNothingRuns) {
    const struct {
        const char* json;
        std::string repeated;
    } projects[] = {
        {R"({
  "scripts": {
    "t": "echo FIRST > first.txt",
    "t": "echo LAST > last.txt"
  },
  "packageManager": "npm@10.0.0"
}
)",
         "t"},
        {R"({
  "scripts": {
    "t": "echo FIRST > first.txt"
  },
  "scripts": {
    "t": "echo LAST > last.txt"
  },
  "packageManager": "npm@10.0.0"
}
)",
         "scripts"},
    };
    int index = 0;
    for (const auto& p : projects) {
        const QString openFolder = project(u"open%1"_s.arg(index), p.json);
        const QString closedFolder = project(u"closed%1"_s.arg(index), p.json);
        ++index;
        const auto workspace = openProject(openFolder);
        for (const QString& folder : {openFolder, closedFolder}) {
            for (const Command command : {Command::run, Command::restart}) {
                auto ask = request(command, folder, "t");
                ask.waitSeconds = 1;
                const AgentResponse response = send(ask);
                const std::string what = std::string(agentCommandWord(command)) + " in " +
                                         QFileInfo(folder).fileName().toStdString();
                EXPECT_FALSE(response.ok) << what;
                EXPECT_EQ(response.error, "package.json holds “" + p.repeated +
                                              "” more than once; remove the duplicate to run "
                                              "this script.")
                    << what;
            }
        }
        EXPECT_TRUE(workspace->sessions().empty());
    }
    EXPECT_TRUE(confirmations_.empty());
    EXPECT_EQ(model_->workspaces().size(), 2);
    QCoreApplication::processEvents();
    for (const QString& name : QDir(home()).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        EXPECT_FALSE(QFileInfo::exists(home() + u'/' + name + u"/first.txt"_s))
            << name.toStdString();
        EXPECT_FALSE(QFileInfo::exists(home() + u'/' + name + u"/last.txt"_s))
            << name.toStdString();
    }
}

TEST_F(HostileNamesAndPaths, AProjectPathHoldingANulIsRefusedNeverCut) {
    // Cut at the NUL, the path would name this project.
    const QString folder = project(u"web"_s);
    openProject(folder);
    const std::string path = folder.toStdString() + std::string("\0/../other", 10);
    const std::string refused = "Ploverkit can’t use the folder “" + path +
                                "”: its path holds a character no folder’s path can hold.";
    for (const Command command :
         {Command::status, Command::open, Command::run, Command::stop, Command::output}) {
        auto ask = request(command, {}, "ok");
        ask.project = path;
        const AgentResponse response = send(ask);
        EXPECT_FALSE(response.ok) << agentCommandWord(command);
        EXPECT_EQ(response.error, refused) << agentCommandWord(command);
    }
    EXPECT_TRUE(confirmations_.empty());
    EXPECT_TRUE(model_->workspaces().front()->sessions().empty());
}

// Before, the walk up a path standardized the whole path again at every folder: 30,000
// components held the main thread for half a minute, and every client waited.
TEST_F(HostileNamesAndPaths, ALongPathIsAnsweredAtOnce) {
    openProject(project(u"web"_s));
    openProject(project(u"shop"_s));

    std::string megabyte;
    while (megabyte.size() < 1'000'000)
        megabyte += "/a";
    // Within the system's limit, but thousands of folders deep.
    std::string deep;
    while (deep.size() < 4'000)
        deep += "/a";
    const std::string tooLong =
        "Ploverkit can’t use that folder: its path is longer than the system allows (4,095 bytes).";
    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {megabyte, tooLong},
        {"relative" + megabyte, tooLong},
        {deep, "There’s no package.json in " + deep + " or any folder above it."},
    };
    for (const auto& c : cases) {
        for (const Command command : {Command::status, Command::run}) {
            auto ask = request(command, {}, "ok");
            ask.project = c.path;
            QElapsedTimer clock;
            clock.start();
            const AgentResponse response = send(ask);
            // Milliseconds on an idle machine; the bound leaves room for a loaded one under
            // the thread sanitizer, and is still far below the half minute of a slow lookup.
            EXPECT_LT(clock.elapsed(), 10000) << agentCommandWord(command) << " " << c.path.size();
            EXPECT_FALSE(response.ok);
            EXPECT_EQ(response.error, c.error) << c.path.size();
        }
    }
}

// A project in a folder whose name isn't UTF-8, inside an open project: sent as JSON, its path
// would arrive with U+FFFD in place of the byte, name no folder, and the application would
// walk up and run the open project's script. The command line refuses it, whether it comes
// from the current folder or from -p, and sends nothing.
TEST_F(HostileNamesAndPaths, AProjectPathThatIsNotUtf8IsNotSentAndTheProjectAboveIsNotTouched) {
    const QString parent = project(u"r"_s, R"({
  "scripts": {
    "dev": "echo PARENT > parent-ran.txt"
  },
  "packageManager": "npm@10.0.0"
}
)");
    const auto workspace = openProject(parent);
    const std::string folder = parent.toStdString() + "/caf\xe9";
    std::filesystem::create_directory(folder);
    // The temporary folder's own clean-up reads names as text and can't remove this one.
    struct RemovedAtTheEnd {
        std::string path;
        ~RemovedAtTheEnd() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } const removedAtTheEnd{folder};
    std::ofstream(folder + "/package.json")
        << R"({"scripts": {"dev": "echo CHILD > child-ran.txt"}})";
    const std::string refused = "Ploverkit can’t use the folder “" + parent.toStdString() +
                                "/caf\\xe9”: its path isn’t valid UTF-8.";
    const std::map<std::string, std::string> environment = {
        {"PLOVERKIT_AGENT_SOCKET", socketPath()}, {"HOME", home().toStdString()}};

    const struct {
        std::vector<std::string> words;
        std::string from;
        int status;
        std::string standardError;
    } cases[] = {
        {{"run", "dev"}, folder, 1, refused + "\n"},
        {{"restart", "dev", "--json"}, folder, 1, refused + "\n"},
        {{"run", "dev", "-p", folder},
         parent.toStdString(),
         2,
         refused + "\nRun “ploverkit help” for usage.\n"},
        {{"open", "caf\xe9"},
         parent.toStdString(),
         2,
         refused + "\nRun “ploverkit help” for usage.\n"},
    };
    for (const auto& c : cases) {
        auto ran = std::async(std::launch::async,
                              [&] { return runExecutable(c.words, environment, c.from); });
        const ExecutableResult result = awaitOnMainThread(ran, 30000);
        EXPECT_EQ(result.status, c.status) << c.words.front();
        EXPECT_EQ(result.standardOutput, "") << c.words.front();
        EXPECT_EQ(result.standardError, c.standardError) << c.words.front();
    }
    drainMainQueue();
    EXPECT_EQ(taken(Command::run) + taken(Command::restart) + taken(Command::open), 0);
    EXPECT_TRUE(confirmations_.empty());
    EXPECT_EQ(model_->workspaces().size(), 1);
    EXPECT_TRUE(workspace->sessions().empty());
    EXPECT_FALSE(QFileInfo::exists(parent + u"/parent-ran.txt"_s));
    EXPECT_FALSE(std::filesystem::exists(folder + "/child-ran.txt"));
}

// The command line of the issue: 30,000 path components given to `ploverkit status`.
TEST_F(HostileNamesAndPaths, TheCommandLineGetsItsAnswerForALongPathAtOnce) {
    openProject(project(u"web"_s));
    std::string path;
    for (int i = 0; i < 30'000; ++i)
        path += "/a";
    QElapsedTimer clock;
    clock.start();
    auto ran = std::async(std::launch::async, [&] {
        return runExecutable({"status", "-p", path}, {{"PLOVERKIT_AGENT_SOCKET", socketPath()},
                                                      {"HOME", home().toStdString()}});
    });
    const ExecutableResult result = awaitOnMainThread(ran, 30000);
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.standardError, "Ploverkit can’t use that folder: its path is longer than the "
                                    "system allows (4,095 bytes).\n");
}

// While a request's path is looked up on the disk, the main thread answers others.
TEST_F(HostileNamesAndPaths, RequestsWithoutAPathAreAnsweredWhileAPathIsLookedUp) {
    const QString folder = project(u"web"_s);
    openProject(folder);
    std::vector<std::future<AgentResponse>> pending;
    for (int i = 0; i < 20; ++i) {
        auto ask = request(Command::status, folder + u"/src/deeper"_s);
        pending.push_back(sendLater(ask));
        pending.push_back(sendLater(request(Command::status)));
    }
    for (auto& answer : pending) {
        const AgentResponse response = awaitOnMainThread(answer);
        ASSERT_TRUE(response.ok) << response.error.value_or("");
        ASSERT_TRUE(response.projects && response.projects->size() == 1);
        EXPECT_EQ(response.projects->front().path, folder.toStdString());
    }
}

} // namespace
} // namespace ploverkit::test
