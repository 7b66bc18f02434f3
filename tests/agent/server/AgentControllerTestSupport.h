#pragma once

// A real model, controller and socket server over temporary projects, driven by agent
// requests sent from worker threads while the test spins the main thread's event loop.
#include "AgentServerTestSupport.h"
#include "Ploverkit/agent/server/AgentController.h"
#include "Ploverkit/agent/server/AgentSocketServer.h"
#include "Ploverkit/agent/transport/AgentClient.h"
#include "Ploverkit/model/AppModel.h"
#include "Ploverkit/model/PreferencesStore.h"
#include "Ploverkit/projects/PackageManager.h"
#include "Ploverkit/projects/ToolResolver.h"
#include "Ploverkit/runs/session/ScriptRunSession.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace ploverkit::test {

// A stand-in for npm: runs the named script of package.json (one script per line) with
// /bin/sh, without the banner a real package manager prints first.
inline constexpr const char* kFakePackageManager = R"(#!/bin/sh
command=$(sed -n "s/^ *\"$2\": *\"\(.*\)\",\{0,1\} *$/\1/p" package.json | head -n 1)
exec /bin/sh -c "$command"
)";

// The scripts of the test project, one a line as the stand-in manager reads them.
inline constexpr const char* kScriptsProject = R"({
  "name": "web",
  "scripts": {
    "ok": "echo hello",
    "fail": "echo failing; exit 3",
    "ask": "printf 'Continue? (y/n) '; read answer; echo got-$answer",
    "slowready": "sleep 1; echo ready; sleep 30",
    "long": "echo started; sleep 30",
    "stubborn": "trap '' INT; echo started; sleep 30",
    "::: Checks :::": "",
    "flood": "i=0; while [ $i -lt 10400 ]; do echo aaaaaaaaaaaaaaaaaaaaaaaa; i=$((i+1)); done; sleep 30"
  },
  "packageManager": "npm@10.0.0"
}
)";

// Writes `content` to `path`, making the folders it needs.
inline void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(content);
}

// The lock file that makes a project use `manager`.
inline const char* lockFileOf(PackageManager manager) {
    switch (manager) {
    case PackageManager::npm:
        return "package-lock.json";
    case PackageManager::pnpm:
        return "pnpm-lock.yaml";
    case PackageManager::yarn:
        return "yarn.lock";
    case PackageManager::bun:
        return "bun.lock";
    }
    return "";
}

// Sends `request` from a thread of its own, so the main thread can serve it meanwhile; a
// failed exchange comes back as an answer whose error says so.
inline std::future<AgentResponse> sendOnAnotherThread(const AgentRequest& request,
                                                      const std::string& socketPath) {
    return std::async(std::launch::async, [request, socketPath] {
        auto response = sendAgentRequest(request, socketPath);
        if (!response) {
            AgentResponse failure;
            failure.error = "exchange failed: " + response.error().message();
            return failure;
        }
        return *response;
    });
}

class AgentControllerTest : public ::testing::Test {
protected:
    AgentControllerTest()
        : descriptorsBefore_(openDescriptorCount())
        , model_(std::make_unique<AppModel>(store_, resolver())) {
        QDir().mkpath(home());
        QDir().mkpath(bin());
        writeFile(bin() + "/npm", kFakePackageManager);
        ::chmod(QFile::encodeName(bin() + "/npm").constData(), 0755);
        controller_ = std::make_unique<AgentController>(*model_);
        controller_->homeFolder = home();
        // Waits and stops see the state they wait for sooner than the app's 200 ms polls.
        controller_->pollInterval = std::chrono::milliseconds(20);
        controller_->confirmOpening = [this](const OpenConfirmation& confirmation,
                                             std::function<void(bool)> answer) {
            confirmations_.push_back(confirmation);
            const AgentController::ShownQuestion shown{[this] { ++withdrawals_; },
                                                       [this] { ++presentations_; }};
            if (answerDelayMs_ < 0) {
                heldAnswers_.push_back(answer);
                return shown;
            }
            QTimer::singleShot(answerDelayMs_, [answer, agreed = agreeToOpen_] { answer(agreed); });
            return shown;
        };
        // Counts the requests the controller has taken, so a test waits for its request to
        // be under way rather than for a time.
        server_ = std::make_unique<AgentSocketServer>(
            socketPath(), [this, handle = controller_->handler()](const AgentRequest& request,
                                                                  AgentResponder respond) {
                ++taken_[request.command];
                handle(request, std::move(respond));
            });
        const auto started = server_->start();
        EXPECT_TRUE(started);
    }

    ~AgentControllerTest() override {
        server_.reset();
        model_->forceKillAllSessions();
        waitUntil([&] { return !model_->hasActiveSessions(); }, 5000);
        controller_.reset();
        model_.reset();
        // Runs let go of their terminals and threads on later turns of the event loop.
        waitUntil([&] { return openDescriptorCount() <= descriptorsBefore_; }, 5000);
    }

    QString root() const { return dir_.path(); }
    QString home() const { return root() + "/home"; }
    QString bin() const { return root() + "/bin"; }
    std::string socketPath() const { return (root() + "/agent.sock").toStdString(); }

    ToolResolver resolver() const {
        return ToolResolver(
            {{"PATH", bin() + ":/usr/bin:/bin"}, {"HOME", home()}, {"SHELL", "/bin/sh"}}, home(),
            std::nullopt);
    }

    // A project folder under the home folder holding `packageJson`.
    QString project(const QString& relativePath, const QByteArray& packageJson = kScriptsProject) {
        const QString folder = home() + "/" + relativePath;
        writeFile(folder + "/package.json", packageJson);
        return folder;
    }

    std::shared_ptr<ProjectWorkspace> openProject(const QString& folder) {
        auto opened = model_->openProject(folder, true);
        auto* workspace = (opened ? &opened.value() : nullptr);
        EXPECT_TRUE(workspace) << folder.toStdString();
        return workspace ? *workspace : nullptr;
    }

    static AgentRequest request(AgentRequest::Command command, const QString& project = {},
                                const std::string& script = {}) {
        AgentRequest request;
        request.command = command;
        if (!project.isEmpty())
            request.project = project.toStdString();
        if (!script.empty())
            request.script = script;
        return request;
    }

    std::future<AgentResponse> sendLater(const AgentRequest& request) {
        return sendOnAnotherThread(request, socketPath());
    }

    AgentResponse send(const AgentRequest& request, int timeoutMs = 15000) {
        auto future = sendLater(request);
        return awaitOnMainThread(future, timeoutMs);
    }

    // How many requests of `command` the controller has taken so far (main thread).
    int taken(AgentRequest::Command command) const {
        const auto found = taken_.find(command);
        return found == taken_.end() ? 0 : found->second;
    }

    // Waits until the controller has taken `count` requests of `command`.
    bool waitUntilTaken(AgentRequest::Command command, int count) {
        return waitUntil([&] { return taken(command) >= count; });
    }

    // Waits until the main thread has answered a request sent after everything before, so
    // that what those queued for the main thread has happened.
    void drainMainQueue() { EXPECT_TRUE(send(request(AgentRequest::Command::status)).ok); }

    const int descriptorsBefore_;
    MemoryPreferencesStore store_;
    QTemporaryDir dir_;
    std::unique_ptr<AppModel> model_;
    std::unique_ptr<AgentController> controller_;
    std::unique_ptr<AgentSocketServer> server_;
    std::map<AgentRequest::Command, int> taken_;
    std::vector<OpenConfirmation> confirmations_;
    bool agreeToOpen_ = true;
    // Below zero: questions stay up, their answers kept in heldAnswers_.
    int answerDelayMs_ = 0;
    std::vector<std::function<void(bool)>> heldAnswers_;
    int withdrawals_ = 0;
    // How often a question was brought into sight again for a request that joined it.
    int presentations_ = 0;
};

// A model, controller and socket server whose runs use the real package managers (the
// build's tools folder comes first on PATH), for agent requests sent through the socket.
class RealManagersAgentTest : public ::testing::Test {
protected:
    RealManagersAgentTest() {
        QDir().mkpath(home());
        model_ = std::make_unique<AppModel>(store_, resolver());
        controller_ = std::make_unique<AgentController>(*model_);
        controller_->homeFolder = home();
        controller_->pollInterval = std::chrono::milliseconds(20);
        server_ = std::make_unique<AgentSocketServer>(socketPath(), controller_->handler());
        EXPECT_TRUE(server_->start());
    }

    ~RealManagersAgentTest() override {
        server_.reset();
        model_->forceKillAllSessions();
        waitUntil([&] { return !model_->hasActiveSessions(); }, 5000);
    }

    QString home() const { return dir_.path() + "/home"; }
    std::string socketPath() const { return (dir_.path() + "/agent.sock").toStdString(); }

    ToolResolver resolver() const {
        return ToolResolver({{"PATH", QString::fromUtf8(kToolsBin) + ":/usr/bin:/bin"},
                             {"HOME", home()},
                             {"SHELL", "/bin/sh"},
                             // What the managers leave there goes with the test's own folder.
                             {"TMPDIR", QDir::tempPath()},
                             // npm would otherwise ask the registry whether it is out of date.
                             {"npm_config_update_notifier", "false"}},
                            home(), std::nullopt);
    }

    // Runs `script` of the open project `folder` through the socket, waiting up to a minute
    // for it to end or, with `until`, to print that; the answer shows `lines` of its output
    // when given.
    AgentResponse runScript(const QString& folder, const std::string& script,
                            std::optional<std::string> until = std::nullopt,
                            std::optional<std::int64_t> lines = std::nullopt) {
        AgentRequest run;
        run.command = AgentRequest::Command::run;
        run.project = folder.toStdString();
        run.script = script;
        run.until = std::move(until);
        run.waitSeconds = 60;
        run.lines = lines;
        auto answer = sendOnAnotherThread(run, socketPath());
        return awaitOnMainThread(answer, 90000);
    }

    MemoryPreferencesStore store_;
    QTemporaryDir dir_;
    std::unique_ptr<AppModel> model_;
    std::unique_ptr<AgentController> controller_;
    std::unique_ptr<AgentSocketServer> server_;
};

} // namespace ploverkit::test
