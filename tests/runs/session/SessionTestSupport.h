/*
 * Provides Linux helpers shared by the session tests. They build the tool and environment a
 * resolver would hand to a run, locate fixture folders and decide whether a status has ended. They
 * also inspect the test process through /proc and waitid to count process-group members,
 * descriptors and threads, and to detect unreaped children.
 */
#pragma once

#include "Ploverkit/projects/ToolResolver.h"
#include "Ploverkit/runs/session/ScriptRunSession.h"
#include "support/EventLoopWait.h"
#include "support/TestPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>
#include <chrono>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>

namespace ploverkit::test {

using namespace std::chrono_literals;

// Only succeeded, failed and stopped count as ended. Running and stopping do not, so polling on
// this also waits through a stop.
inline bool hasEnded(const ScriptRunSession& session) {
    const auto kind = session.status().kind();
    return kind == RunStatus::Kind::succeeded || kind == RunStatus::Kind::failed ||
           kind == RunStatus::Kind::stopped;
}

inline QString fixtureFolder(const char* name) {
    // canonicalFilePath resolves links and returns an empty string for a folder that doesn't
    // exist.
    return QFileInfo(QString::fromUtf8(kFixtures) + QLatin1Char('/') + QLatin1String(name))
        .canonicalFilePath();
}

inline QString toolsPath() {
    // kToolsBin comes first, so its managers take precedence over system copies.
    return QString::fromUtf8(kToolsBin) + QStringLiteral(":/usr/local/bin:/usr/bin:/bin");
}

// The environment a resolver hands to runs: its own PATH and the quiet terminal settings
// that the session is expected to replace; and the test process's temporary folder, where
// what the managers leave behind is removed with it.
inline ScriptRunSession::Environment resolverEnvironment() {
    ScriptRunSession::Environment environment;
    if (const QString temporary = qEnvironmentVariable("TMPDIR"); !temporary.isEmpty())
        environment.insert(QStringLiteral("TMPDIR"), temporary);
    environment.insert(QStringLiteral("PATH"), toolsPath());
    environment.insert(QStringLiteral("HOME"), QDir::homePath());
    environment.insert(QStringLiteral("TERM"), QStringLiteral("dumb"));
    environment.insert(QStringLiteral("NO_COLOR"), QStringLiteral("1"));
    environment.insert(QStringLiteral("FORCE_COLOR"), QStringLiteral("0"));
    return environment;
}

inline ResolvedTool resolvedTool(PackageManager manager) {
    const QString name = rawValue(manager);
    // Looks in kToolsBin first, then searches the test process's PATH. The path can still be
    // empty.
    QString path = QStandardPaths::findExecutable(name, {QString::fromUtf8(kToolsBin)});
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(name);
    return ResolvedTool{path, resolverEnvironment()};
}

// Non-zombie processes whose process group is `group`.
inline std::set<pid_t> liveMembersOfGroup(pid_t group) {
    std::set<pid_t> members;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return members;
    while (dirent* entry = ::readdir(proc)) {
        // atoi yields 0 for non-numeric names such as "self", and those are skipped.
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0)
            continue;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        // The command name in parentheses may contain spaces or ')', so parsing starts after the
        // last ')'. The +2 skips ") ", leaving state, parent and process group as the first three
        // fields.
        const auto close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        pid_t processGroup = 0;
        rest >> state >> parent >> processGroup;
        if (processGroup == group && state != 'Z')
            members.insert(pid);
    }
    ::closedir(proc);
    return members;
}

inline int countEntries(const char* folder) {
    int count = 0;
    if (DIR* dir = ::opendir(folder)) {
        while (dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.')
                ++count;
        ::closedir(dir);
    }
    return count;
}

// Open descriptors of this process, without the one used to list them.
inline int openDescriptorCount() {
    // opendir holds a descriptor of its own while listing, hence the -1.
    return countEntries("/proc/self/fd") - 1;
}

inline int threadCount() {
    return countEntries("/proc/self/task");
}

// Whether `pid` is a child of ours that nobody has reaped.
inline bool isUnreapedChild(pid_t pid) {
    siginfo_t info = {};
    // WNOWAIT leaves the child waitable and WNOHANG avoids blocking. waitid returns 0 for a child
    // that has not yet exited too. It returns -1 only for a pid that is already reaped or not our
    // child.
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

} // namespace ploverkit::test
