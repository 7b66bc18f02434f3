// Every way of ending a run from the app leaves nothing of it alive: quitting (with the
// question, or by a signal), installing an update, and closing one project or all of them.
// Two runs show the hardest cases. In one, npm, which ends on SIGTERM, runs
// `node stubborn.js`, which ignores SIGINT, SIGTERM and SIGHUP: npm's end ends the run while
// its child still holds the terminal. In the other, npm runs perl, which moves into a
// process group of its own, out of reach of the signals to the run's group. The stop's
// forced kill must reach both children all the same.
#include "Ploverkit/interface/shared/PloverkitAppDelegate.h"
#include "Ploverkit/model/AppModel.h"
#include "Ploverkit/model/PreferencesStore.h"
#include "Ploverkit/runs/session/ScriptRunSession.h"
#include "model/WorkspaceTestSupport.h"
#include "support/ProcessState.h"

#include <QFile>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

using namespace ploverkit;
using namespace ploverkit::test;

namespace {

const char kStubbornScript[] = R"(const fs = require('fs');
for (const name of ['SIGINT', 'SIGTERM', 'SIGHUP']) process.on(name, () => {});
fs.writeFileSync('stubborn.pid', String(process.pid));
console.log('ready');
setInterval(() => {}, 1000);
)";

struct EndingPath {
    const char* name;
    // Ends the run the way a user or the system would; `done` turns true once the app
    // would exit (or, for a close, once the close has been carried out).
    std::function<void(PloverkitAppDelegate&, AppModel&, const std::shared_ptr<ProjectWorkspace>&,
                       bool& done)>
        end;
};

class StubbornRunEnding : public ::testing::TestWithParam<EndingPath> {
protected:
    void SetUp() override {
        // The machine's npm and node, found through the tools folder alone.
        for (const char* tool : {"npm", "node"}) {
            const QString machine = QStringLiteral("/usr/bin/") + QLatin1String(tool);
            ASSERT_TRUE(QFile::exists(machine)) << tool << " is not installed";
            QFile::link(machine, area.bin() + u'/' + QLatin1String(tool));
        }
        folder = area.project(
            QStringLiteral("stubborn"),
            packageJson({{"stubborn", "node stubborn.js"},
                         {"ownpgid", "perl -e 'setpgrp(0, 0); open(my $f, \\\">\\\", "
                                     "\\\"ownpgid.pid\\\"); print $f $$; close $f; sleep 801'"}}));
        writeFile(folder + QStringLiteral("/stubborn.js"), kStubbornScript);
        model = std::make_unique<AppModel>(store, area.resolver());
        model->confirmStopping = [](const WorkspaceList&) { return true; };
        delegate.setModel(model.get());
        delegate.confirmQuit = [] { return true; };
        delegate.confirmInstall = [](const AlertQuestion&) { return true; };
        delegate.quitApplication = [this] { quit = true; };
        workspace = model->openProject(folder, true).value();
        for (const ProjectScript& script : workspace->project().scripts)
            ASSERT_TRUE(workspace->startScript(script, false));
        ASSERT_TRUE(waitUntil(
            [&] {
                return isLiveProcess(pidIn("stubborn.pid")) &&
                       isLiveProcess(pidIn("ownpgid.pid")) &&
                       ::getpgid(pidIn("ownpgid.pid")) == pidIn("ownpgid.pid");
            },
            60000))
            << "the scripts never started";
    }
    void TearDown() override {
        for (const char* file : {"stubborn.pid", "ownpgid.pid"})
            if (const pid_t pid = pidIn(file); pid > 0 && isLiveProcess(pid))
                ::kill(pid, SIGKILL);
    }

    pid_t pidIn(const char* name) const {
        QFile file(folder + u'/' + QLatin1String(name));
        return file.open(QIODevice::ReadOnly) ? pid_t(file.readAll().trimmed().toInt()) : 0;
    }

    TestArea area;
    MemoryPreferencesStore store;
    QString folder;
    std::unique_ptr<AppModel> model;
    PloverkitAppDelegate delegate;
    std::shared_ptr<ProjectWorkspace> workspace;
    bool quit = false;
};

// The app's last moment: the event loop has ended, so nothing scheduled on it runs any
// more.
void endApp(PloverkitAppDelegate& delegate) {
    delegate.applicationWillTerminate();
}

const EndingPath kPaths[] = {
    {"StopAndQuit",
     [](PloverkitAppDelegate& delegate, AppModel&, const auto&, bool& done) {
         delegate.requestQuit(true);
         if (waitUntil([&] { return delegate.isQuitting() && done; }, 20000))
             endApp(delegate);
     }},
    {"TerminationSignal",
     [](PloverkitAppDelegate& delegate, AppModel&, const auto&, bool& done) {
         delegate.requestQuit(false);
         if (waitUntil([&] { return done; }, 20000))
             endApp(delegate);
     }},
    {"StopScriptsAndInstall",
     [](PloverkitAppDelegate& delegate, AppModel&, const auto&, bool& done) {
         // The install relaunches the app, which quits as a signal would have it.
         const bool held = delegate.deferInstallWhileBusy(
             QStringLiteral("2.0"), [&delegate] { delegate.quitAndRelaunch({}); });
         EXPECT_TRUE(held);
         if (waitUntil([&] { return done; }, 20000))
             endApp(delegate);
     }},
    {"CloseProject",
     [](PloverkitAppDelegate&, AppModel& model, const auto& workspace, bool& done) {
         model.closeProject(workspace);
         done = model.workspaces().isEmpty();
     }},
    {"CloseAllProjects",
     [](PloverkitAppDelegate&, AppModel& model, const auto&, bool& done) {
         model.closeAllProjects();
         done = model.workspaces().isEmpty();
     }},
};

TEST_P(StubbornRunEnding, NothingOfTheRunsIsLeft) {
    const pid_t stubborn = pidIn("stubborn.pid");
    const pid_t ownGroup = pidIn("ownpgid.pid");
    GetParam().end(delegate, *model, workspace, quit);
    ASSERT_TRUE(quit) << "the path did not finish";
    // The forced kill comes at the latest 3 s after the stop; what it ends may take a
    // moment to go on a loaded machine. Nothing scheduled on the event loop may help now.
    const auto gone = [&] { return !isLiveProcess(stubborn) && !isLiveProcess(ownGroup); };
    for (int waited = 0; waited < 5000 && !gone(); waited += 20)
        ::usleep(20'000);
    EXPECT_FALSE(isLiveProcess(stubborn)) << "node stubborn.js outlived the app";
    EXPECT_FALSE(isLiveProcess(ownGroup)) << "perl in a group of its own outlived the app";
}

INSTANTIATE_TEST_SUITE_P(EveryPath, StubbornRunEnding, ::testing::ValuesIn(kPaths),
                         [](const auto& path) { return std::string(path.param.name); });

// The project shell is hung up as the app ends, and a job of it that ignores the hang-up is
// killed a moment later, as when its terminal closes: the app waits for that moment.
TEST(ShellJobEnding, QuittingEndsAJobThatIgnoresTheHangUp) {
    TestArea area;
    MemoryPreferencesStore store;
    const QString folder = area.project(QStringLiteral("shell"), packageJson({{"nap", "true"}}));
    AppModel model(store, area.resolver());
    PloverkitAppDelegate delegate;
    delegate.setModel(&model);
    bool quit = false;
    delegate.quitApplication = [&] { quit = true; };
    const auto workspace = model.openProject(folder, true).value();
    workspace->showTerminal();
    const auto shell = workspace->terminalSession();
    ASSERT_TRUE(shell && shell->hasProcess());
    shell->sendInput(QByteArrayLiteral(
        R"((trap '' HUP; exec perl -e 'open(my $f, ">", "job.pid"); print $f $$; close $f; sleep 801') &)"
        "\r"));
    pid_t job = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            QFile file(folder + QStringLiteral("/job.pid"));
            job = file.open(QIODevice::ReadOnly) ? pid_t(file.readAll().trimmed().toInt()) : 0;
            return job > 0;
        },
        60000))
        << shell->screen().text().toStdString();

    // An idle shell asks nothing and holds nothing up.
    delegate.requestQuit(true);
    ASSERT_TRUE(quit);
    delegate.applicationWillTerminate();
    // Killed by now; it may take a moment to go on a loaded machine. Nothing scheduled on
    // the event loop may help.
    for (int waited = 0; waited < 5000 && isLiveProcess(job); waited += 20)
        ::usleep(20'000);
    EXPECT_FALSE(isLiveProcess(job)) << "the shell's job outlived the app";
    if (isLiveProcess(job))
        ::kill(job, SIGKILL);
}

} // namespace
