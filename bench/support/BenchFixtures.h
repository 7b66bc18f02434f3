#pragma once

// What several benchmarks set up the same way: a project run by a stand-in package manager,
// an agent server that answers every request with an empty project list, and the
// application's model and agent server over one open project.
#include "Ploverkit/agent/server/AgentController.h"
#include "Ploverkit/agent/server/AgentSocketServer.h"
#include "Ploverkit/model/AppModel.h"
#include "Ploverkit/model/PreferencesStore.h"
#include "Ploverkit/projects/ToolResolver.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace ploverkit::bench {

// Runs the named script of package.json (one script per line) with /bin/sh, so the
// benchmark measures Ploverkit, not npm's start-up.
inline constexpr const char* kFakePackageManager = R"(#!/bin/sh
command=$(sed -n "s/^ *\"$2\": *\"\(.*\)\",\{0,1\} *$/\1/p" package.json | head -n 1)
exec /bin/sh -c "$command"
)";

inline bool writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) >= 0;
}

// Writes `bin`/npm (the stand-in) and `folder`/package.json.
inline bool writeBenchProject(const QString& bin, const QString& folder,
                              const QByteArray& packageJson) {
    if (!writeFile(bin + "/npm", kFakePackageManager) ||
        !writeFile(folder + "/package.json", packageJson))
        return false;
    return ::chmod(QFile::encodeName(bin + "/npm").constData(), 0755) == 0;
}

// A started server at `path` whose every answer is an empty project list; null (with the
// reason on standard error) when it could not start.
inline std::unique_ptr<AgentSocketServer> startEmptyListServer(const std::string& path) {
    auto server =
        std::make_unique<AgentSocketServer>(path, [](const AgentRequest&, AgentResponder respond) {
            AgentResponse response;
            response.ok = true;
            response.projects = std::vector<AgentProject>{};
            respond(std::move(response));
        });
    if (auto started = server->start(); !started) {
        std::fprintf(stderr, "%s\n", started.error().message().c_str());
        return nullptr;
    }
    return server;
}

// A project for the stand-in package manager under a new temporary folder: `home`/bench,
// with the stand-in in `bin` and the agent socket at `socketPath`.
struct BenchProject {
    QString root;
    QString home;
    QString bin;
    QString folder;
    std::string socketPath;
};

// Null when the folder or the files couldn't be made. `name` tells the folders apart.
inline std::optional<BenchProject> makeBenchProject(const std::string& name,
                                                    const QByteArray& packageJson) {
    std::string pattern = "/tmp/pk-bench-" + name + "-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return std::nullopt;
    BenchProject project;
    project.root = QString::fromLocal8Bit(pattern.c_str());
    project.home = project.root + "/home";
    project.bin = project.root + "/bin";
    project.folder = project.home + "/bench";
    project.socketPath = (project.root + "/agent.sock").toStdString();
    if (!writeBenchProject(project.bin, project.folder, packageJson))
        return std::nullopt;
    return project;
}

// The model with the project open and the agent server at its socket, as the application
// holds them. Stopping ends every run first.
class BenchAgentApp {
public:
    // False (with the reason on standard error) when the project or the server didn't start.
    bool start(const BenchProject& project) {
        const QString& bin = project.bin;
        const QString& home = project.home;
        model_ = std::make_unique<AppModel>(
            store_,
            ToolResolver({{"PATH", bin + ":/usr/bin:/bin"}, {"HOME", home}, {"SHELL", "/bin/sh"}},
                         home, std::nullopt));
        if (!model_->openProject(project.folder, true)) {
            std::fprintf(stderr, "the project did not open\n");
            return false;
        }
        controller_ = std::make_unique<AgentController>(*model_);
        controller_->homeFolder = home;
        server_ = std::make_unique<AgentSocketServer>(project.socketPath, controller_->handler());
        if (auto started = server_->start(); !started) {
            std::fprintf(stderr, "%s\n", started.error().message().c_str());
            return false;
        }
        return true;
    }

    AppModel& model() { return *model_; }

    // Closes the server, kills the runs and waits up to `runsEnd` ms for them to end.
    void stop(int runsEnd = 10000) {
        server_.reset();
        if (model_) {
            model_->forceKillAllSessions();
            QElapsedTimer clock;
            clock.start();
            while (model_->hasActiveSessions() && clock.elapsed() < runsEnd)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        controller_.reset();
        model_.reset();
    }

    ~BenchAgentApp() { stop(); }

private:
    MemoryPreferencesStore store_;
    std::unique_ptr<AppModel> model_;
    std::unique_ptr<AgentController> controller_;
    std::unique_ptr<AgentSocketServer> server_;
};

} // namespace ploverkit::bench
