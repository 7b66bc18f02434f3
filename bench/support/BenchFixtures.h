#pragma once

// What several benchmarks set up the same way: a project run by a stand-in package manager,
// and an agent server that answers every request with an empty project list.
#include "Ploverkit/agent/server/AgentSocketServer.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <cstdio>
#include <memory>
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

} // namespace ploverkit::bench
