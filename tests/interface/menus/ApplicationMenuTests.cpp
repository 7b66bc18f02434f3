// The application menu's commands through the real ends they reach: the permission through
// the preferences file and an agent's run over the socket, and the agent set-up commands on
// the clipboard read back by a shell.
#include "Ploverkit/agent/server/AgentController.h"
#include "Ploverkit/agent/server/AgentSocketServer.h"
#include "Ploverkit/agent/wire/ProductInfo.h"
#include "Ploverkit/interface/menus/AboutPanel.h"
#include "Ploverkit/interface/menus/AgentSetupTexts.h"
#include "Ploverkit/interface/menus/PloverkitMenuBar.h"
#include "Ploverkit/interface/shared/PloverkitAppDelegate.h"
#include "Ploverkit/interface/shared/UpdaterController.h"
#include "Ploverkit/model/AppModel.h"
#include "Ploverkit/model/FilePreferencesStore.h"
#include "Ploverkit/runs/session/ScriptRunSession.h"
#include "interface/InterfaceTestSupport.h"
#include "interface/menus/MenuTestSupport.h"
#include "model/WorkspaceTestSupport.h"
#include "support/MainQueueDrain.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

using namespace ploverkit;
using namespace ploverkit::test;

namespace {

// Outcome of a child process; status stays -1 when it did not exit normally.
struct CommandResult {
    int status = -1;
    QString output;
    QString error;
};

// Runs a program while the event loop goes on serving the application's side.
CommandResult runServing(const QString& program, const QStringList& arguments,
                         const QString& folder, const QProcessEnvironment& environment = {}) {
    // Waits up to 60 s while spinning the event loop, since the child may talk to a socket served
    // on this very thread; an empty environment leaves the inherited one in place.
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(folder);
    if (!environment.isEmpty())
        process.setProcessEnvironment(environment);
    process.start();
    waitUntil([&] { return process.state() == QProcess::NotRunning; }, 60000);
    // A crash reports -1 so it is never read as an exit code.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// Triggers a Ploverkit menu item by title and drains the main queue so work it queued has finished
// before the caller looks; the ASSERTs end only this helper, not the test.
void choose(QMenuBar& bar, const QString& title) {
    QAction* action = itemTitled(*menuTitled(bar, QStringLiteral("Ploverkit")), title);
    ASSERT_NE(action, nullptr) << title.toStdString();
    action->trigger();
    ASSERT_TRUE(drainMainQueue());
}

// The menu item toggles the permission stored in the preferences file, and the executable run as
// an agent over the socket is refused or accepted to match.
TEST(ApplicationMenu, AllowAgentControlDecidesWhetherAnAgentsRunIsAccepted) {
    TestArea area;
    area.installFakeManager();
    const QString preferencesFile = area.root() + QStringLiteral("/config/preferences.json");
    FilePreferencesStore store(preferencesFile);
    AppModel model(store, area.resolver());
    const QString folder = area.project(QStringLiteral("web"), packageJson({{"serve", "serve"}}));
    const auto workspace = model.openProject(folder, true).value();

    AgentController controller(model);
    const std::string socketPath = (area.root() + QStringLiteral("/agent.sock")).toStdString();
    AgentSocketServer server(socketPath, controller.handler());
    ASSERT_TRUE(server.start());
    PloverkitAppDelegate delegate;
    QMenuBar bar;
    new PloverkitMenuBar(bar, model, delegate);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The executable finds the socket through this variable, so the agent run reaches this test's
    // server.
    environment.insert(QStringLiteral("PLOVERKIT_AGENT_SOCKET"),
                       QString::fromStdString(socketPath));
    const auto agentRun = [&] {
        return runServing(QStringLiteral(PLOVERKIT_EXECUTABLE),
                          {QStringLiteral("run"), QStringLiteral("serve"), QStringLiteral("--wait"),
                           QStringLiteral("1")},
                          folder, environment);
    };

    // From the default, the first choice writes "denied"; the refused run exits 1 with the
    // turned-off message and starts no session.
    choose(bar, QStringLiteral("Allow Agent Control"));
    EXPECT_EQ(jsonFileObject(preferencesFile).value(QStringLiteral("agentPermission")).toString(),
              QStringLiteral("denied"));
    const CommandResult refused = agentRun();
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.error.startsWith(QStringLiteral("The user has turned off agent control")))
        << refused.error.toStdString();
    EXPECT_TRUE(workspace->sessions().empty());

    // The second choice removes the entry instead of writing another value, and the agent's run
    // then starts serve.
    choose(bar, QStringLiteral("Allow Agent Control"));
    EXPECT_FALSE(jsonFileObject(preferencesFile).contains(QStringLiteral("agentPermission")));
    const CommandResult accepted = agentRun();
    EXPECT_EQ(accepted.status, 0) << accepted.error.toStdString();
    ASSERT_NE(workspace->session(QStringLiteral("serve")), nullptr);
    EXPECT_TRUE(workspace->session(QStringLiteral("serve"))->status().isActive());

    // Runs are killed and awaited before the server stops so no session outlives the test.
    model.forceKillAllSessions();
    waitUntil([&] { return !model.hasActiveSessions(); });
    server.stop();
}

TEST(ApplicationMenu, ConnectAnAgentCopiesCommandsThatAShellReadsBack) {
    // The executable installed where a shell word needs quoting: a quote and a space.
    QTemporaryDir root;
    // The folder name holds a quote and a space, both of which need quoting in a shell word.
    const QString bin = root.path() + QStringLiteral("/Bob's tools/bin");
    ASSERT_TRUE(QDir().mkpath(bin));
    const QString path = bin + QStringLiteral("/ploverkit");
    ASSERT_TRUE(QFile::copy(QStringLiteral(PLOVERKIT_EXECUTABLE), path));

    MemoryPreferencesStore store;
    TestArea area;
    AppModel model(store, area.resolver());
    PloverkitAppDelegate delegate;
    QMenuBar bar;
    new PloverkitMenuBar(bar, model, delegate, path);
    QClipboard* clipboard = QApplication::clipboard();

    // Single-quoted shell word with each ' written as '\'' (close, escaped quote, reopen).
    const QString quoted =
        QStringLiteral("'") + root.path() + QStringLiteral("/Bob'\\''s tools/bin/ploverkit'");
    const struct {
        const char* item;
        QString text;
    } cases[] = {
        {"Copy Command for Claude Code",
         QStringLiteral("claude mcp add --scope user ploverkit -- ") + quoted +
             QStringLiteral(" mcp")},
        {"Copy Command for Codex",
         QStringLiteral("codex mcp add ploverkit -- ") + quoted + QStringLiteral(" mcp")},
        {"Copy MCP Server Settings", AgentSetupTexts::mcpSettings()},
        {"Copy Command-Line Path", path},
    };
    for (const auto& copy : cases) {
        // The clipboard is set to something else first so each check shows the item wrote to it.
        clipboard->setText(QStringLiteral("something else"));
        choose(bar, QString::fromUtf8(copy.item));
        EXPECT_EQ(clipboard->text(), copy.text) << copy.item;
    }
    EXPECT_TRUE(AgentSetupTexts::mcpSettings().contains(QStringLiteral("\"mcp\"")));

    // The shell reads the quoted word of the Claude Code command back as the path, and the
    // word runs the installed executable.
    choose(bar, QStringLiteral("Copy Command for Claude Code"));
    const QString command = clipboard->text();
    // Takes the text after "-- " and chops the 4 characters of " mcp", leaving the quoted
    // executable word.
    const QString word = command.mid(command.indexOf(QStringLiteral("-- ")) + 3).chopped(4);
    // printf %s prints the word as the shell parsed it, which must be the plain path.
    const CommandResult echoed =
        runServing(QStringLiteral("/bin/sh"),
                   {QStringLiteral("-c"), QStringLiteral("printf %s ") + word}, root.path());
    EXPECT_EQ(echoed.output, path);
    const CommandResult version =
        runServing(QStringLiteral("/bin/sh"),
                   {QStringLiteral("-c"), word + QStringLiteral(" version")}, root.path());
    EXPECT_EQ(version.status, 0) << version.error.toStdString();
    EXPECT_TRUE(version.output.startsWith(QStringLiteral("Ploverkit ")))
        << version.output.toStdString();
}

// With a socket other than the default one, each copied text starts an MCP server that
// reaches this copy: the agent's add command (a stand-in that prints its arguments) and the
// settings' "env" are followed as the agent would, with an environment of HOME and PATH alone.
TEST(ApplicationMenu, ConnectAnAgentPassesAChosenSocketOn) {
    TestArea area;
    area.installFakeManager();
    MemoryPreferencesStore store;
    AppModel model(store, area.resolver());
    ASSERT_TRUE(model.openProject(
        area.project(QStringLiteral("web"), packageJson({{"serve", "serve"}})), true));
    AgentController controller(model);
    // The socket folder also holds a quote and a space, so the environment entry needs quoting
    // too.
    const QString socketFolder = area.root() + QStringLiteral("/Bob's sockets");
    ASSERT_TRUE(QDir().mkpath(socketFolder));
    const QString socketPath = socketFolder + QStringLiteral("/agent.sock");
    AgentSocketServer server(socketPath.toStdString(), controller.handler());
    ASSERT_TRUE(server.start());
    // The menu texts gain the socket entry only while this variable names a socket; it is unset
    // again near the end.
    qputenv("PLOVERKIT_AGENT_SOCKET", QFile::encodeName(socketPath));

    const QString bin = area.root() + QStringLiteral("/agent-bin");
    ASSERT_TRUE(QDir().mkpath(bin));
    // The claude and codex scripts print each argument on its own line, so running a copied
    // command through sh shows the words the agent would receive.
    for (const char* agent : {"claude", "codex"}) {
        QFile script(bin + u'/' + QString::fromLatin1(agent));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nprintf '%s\\n' \"$@\"\n");
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    }
    PloverkitAppDelegate delegate;
    QMenuBar bar;
    const QString executable = QStringLiteral(PLOVERKIT_EXECUTABLE);
    new PloverkitMenuBar(bar, model, delegate, executable);
    QClipboard* clipboard = QApplication::clipboard();
    const QString quotedSocket = QStringLiteral("'PLOVERKIT_AGENT_SOCKET=") + area.root() +
                                 QStringLiteral("/Bob'\\''s sockets/agent.sock'");
    const QString quotedExecutable = AgentSetupTexts::shellQuoted(executable);

    // The agent side has HOME and PATH alone, PATH reaching the argument-printing scripts first.
    QProcessEnvironment agentEnvironment;
    agentEnvironment.insert(QStringLiteral("HOME"), area.root());
    agentEnvironment.insert(QStringLiteral("PATH"), bin + QStringLiteral(":/usr/bin:/bin"));
    // Starts the MCP server as an agent would and asks it for the status of every project.
    const auto statusThrough = [&](const QString& command, const QStringList& arguments,
                                   const QString& socketEntry) {
        QProcessEnvironment environment = agentEnvironment;
        if (!socketEntry.isEmpty())
            environment.insert(socketEntry.section(u'=', 0, 0), socketEntry.section(u'=', 1, -1));
        const QString call = QStringLiteral(
            R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"status"}})");
        // sh -c gets the JSON-RPC call as $0 and the command with its arguments as $@: the call
        // goes as one line into the command's standard input, and exec replaces the shell with the
        // MCP server.
        QStringList shellArguments = {QStringLiteral("-c"),
                                      QStringLiteral("printf '%s\\n' \"$0\" | exec \"$@\""), call,
                                      command};
        shellArguments += arguments;
        return runServing(QStringLiteral("/bin/sh"), shellArguments, area.root(), environment);
    };

    const struct {
        const char* item;
        QString text;
        const char* option;
    } commands[] = {
        {"Copy Command for Claude Code",
         QStringLiteral("claude mcp add --scope user ploverkit -e ") + quotedSocket +
             QStringLiteral(" -- ") + quotedExecutable + QStringLiteral(" mcp"),
         "-e"},
        {"Copy Command for Codex",
         QStringLiteral("codex mcp add ploverkit --env ") + quotedSocket + QStringLiteral(" -- ") +
             quotedExecutable + QStringLiteral(" mcp"),
         "--env"},
    };
    for (const auto& copy : commands) {
        choose(bar, QString::fromUtf8(copy.item));
        const QString command = clipboard->text();
        EXPECT_EQ(command, copy.text) << copy.item;
        const CommandResult added =
            runServing(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command}, area.root(),
                       agentEnvironment);
        // Each printed line is one argument; the option must have its value right after it and
        // "--" right after that, e.g. [..., -e, <entry>, --, <executable>, mcp].
        const QStringList words = added.output.split(u'\n', Qt::SkipEmptyParts);
        const qsizetype option = words.indexOf(QString::fromLatin1(copy.option));
        const qsizetype separator = words.indexOf(QStringLiteral("--"));
        ASSERT_TRUE(option > 0 && separator == option + 2) << added.output.toStdString();
        EXPECT_EQ(words.mid(separator + 1), (QStringList{executable, QStringLiteral("mcp")}));
        // Starts the server from the words after "--" with the entry after the option; "web — " in
        // the answer shows it reached this copy's open project.
        const CommandResult status =
            statusThrough(words[separator + 1], {words[separator + 2]}, words[option + 1]);
        EXPECT_EQ(status.status, 0) << status.error.toStdString();
        EXPECT_TRUE(status.output.contains(QStringLiteral("web — ")))
            << status.output.toStdString();
    }

    choose(bar, QStringLiteral("Copy MCP Server Settings"));
    // Follows mcpServers.ploverkit in the copied JSON.
    const QJsonObject settings = QJsonDocument::fromJson(clipboard->text().toUtf8())
                                     .object()
                                     .value(QStringLiteral("mcpServers"))
                                     .toObject()
                                     .value(QStringLiteral("ploverkit"))
                                     .toObject();
    const QJsonObject env = settings.value(QStringLiteral("env")).toObject();
    EXPECT_EQ(env.keys(), QStringList{QStringLiteral("PLOVERKIT_AGENT_SOCKET")});
    EXPECT_EQ(env.value(QStringLiteral("PLOVERKIT_AGENT_SOCKET")).toString(), socketPath);
    // Starts the server with the settings' first argument and env entry, as an agent reading these
    // settings would.
    const CommandResult status = statusThrough(
        executable, {settings.value(QStringLiteral("args")).toArray().at(0).toString()},
        QStringLiteral("PLOVERKIT_AGENT_SOCKET=") + socketPath);
    EXPECT_TRUE(status.output.contains(QStringLiteral("web — "))) << status.output.toStdString();
    // Without the entry the agent's server looks for the default socket, where nothing listens.
    const CommandResult lost = statusThrough(executable, {QStringLiteral("mcp")}, {});
    EXPECT_TRUE(lost.output.contains(QStringLiteral("isn’t running"))) << lost.output.toStdString();

    // With the default socket, the texts are as they always were.
    qunsetenv("PLOVERKIT_AGENT_SOCKET");
    // With the variable gone, the command loses its -e entry and the settings lose env.
    choose(bar, QStringLiteral("Copy Command for Claude Code"));
    EXPECT_EQ(clipboard->text(), QStringLiteral("claude mcp add --scope user ploverkit -- ") +
                                     quotedExecutable + QStringLiteral(" mcp"));
    choose(bar, QStringLiteral("Copy MCP Server Settings"));
    EXPECT_FALSE(clipboard->text().contains(QStringLiteral("env")));
    server.stop();
}

// On Linux /proc/self/exe links to the running binary, so its target is the expected path.
TEST(ApplicationMenu, TheCommandLinePathIsTheRunningExecutable) {
    EXPECT_EQ(AgentSetupTexts::runningCommandLinePath(),
              QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget());
}

// Labels are found by object name; in the credits the product site's link must come first,
// followed after a <br> by the second link, the block centred.
TEST(ApplicationMenu, TheAboutPanelShowsNameVersionAndTwoCentredLinks) {
    AboutPanel panel;
    EXPECT_EQ(panel.findChild<QLabel*>(QStringLiteral("aboutName"))->text(),
              QStringLiteral("Ploverkit"));
    EXPECT_EQ(panel.findChild<QLabel*>(QStringLiteral("aboutVersion"))->text(),
              QStringLiteral("Version ") + QString::fromStdString(productVersion()));
    EXPECT_FALSE(panel.findChild<QLabel*>(QStringLiteral("aboutIcon"))->pixmap().isNull());
    const QString credits = panel.findChild<QLabel*>(QStringLiteral("aboutCredits"))->text();
    const auto linkAt = [&](const QString& domain) {
        return credits.indexOf(QStringLiteral("<a href=\"https://%1\"").arg(domain));
    };
    EXPECT_GE(linkAt(QStringLiteral("ploverkit.example.org")), 0) << credits.toStdString();
    // The second link's anchor lies after the first's.
    EXPECT_GT(linkAt(QStringLiteral("example.org")),
              linkAt(QStringLiteral("ploverkit.example.org")));
    EXPECT_TRUE(credits.contains(QStringLiteral(">ploverkit.example.org</a><br><a ")));
    EXPECT_TRUE(credits.contains(QStringLiteral("align=\"center\"")));
    saveScreenshotAtNaturalSize(panel, QStringLiteral("about-panel"));

    // The key window's Close command: Ctrl+W closes it as its close button would.
    panel.show();
    // Ctrl+W only reaches the panel as the active window, so activation is awaited first.
    panel.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &panel; }));
    QTest::keyClick(&panel, Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return !panel.isVisible(); }));
}

} // namespace

namespace {

// An updater whose can-check flag the test sets.
class FakeUpdater final : public UpdaterController {
public:
    // Flag reported to the menu, and the number of checks the menu asked for.
    bool canCheck = false;
    int checks = 0;
    bool canCheckForUpdates() const override { return canCheck; }
    void checkForUpdates() override { ++checks; }
    void setCanCheck(bool value) {
        canCheck = value;
        // Emits the change so the menu item follows it.
        Q_EMIT canCheckForUpdatesChanged(value);
    }
};

// The menu item's enabled state follows the updater's flag, triggering it calls checkForUpdates
// once, and the launch reuses the updater made when the menu bar was built.
TEST(ApplicationMenu, CheckForUpdatesFollowsTheUpdatersFlag) {
    MemoryPreferencesStore store;
    TestArea area;
    AppModel model(store, area.resolver());
    PloverkitAppDelegate delegate;
    FakeUpdater* updater = nullptr;
    // Called by the delegate to make its updater; the pointer kept here lets the test drive the
    // flag.
    delegate.makeUpdater = [&](PloverkitAppDelegate&) {
        auto made = std::make_unique<FakeUpdater>();
        made->canCheck = true;
        updater = made.get();
        return made;
    };
    QMenuBar bar;
    new PloverkitMenuBar(bar, model, delegate);
    QAction* item = itemTitled(*menuTitled(bar, QStringLiteral("Ploverkit")),
                               QStringLiteral("Check for Updates…"));
    // The updater already exists once the menu bar is built.
    ASSERT_NE(updater, nullptr);
    EXPECT_TRUE(item->isEnabled());
    item->trigger();
    EXPECT_EQ(updater->checks, 1);

    updater->setCanCheck(false);
    EXPECT_FALSE(item->isEnabled());
    updater->setCanCheck(true);
    EXPECT_TRUE(item->isEnabled());
    // The launch reads the same updater.
    delegate.applicationDidFinishLaunching();
    EXPECT_EQ(delegate.updaterController(), updater);
}

} // namespace
