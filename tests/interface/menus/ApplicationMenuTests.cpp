// The application menu's commands through the real ends they reach: the permission through
// the preferences file and an agent's run over the socket, and the agent set-up commands on
// the clipboard read back by a shell.
#include "Ploverkit/agent/server/AgentController.h"
#include "Ploverkit/agent/server/AgentSocketServer.h"
#include "Ploverkit/agent/wire/ProductInfo.h"
#include "Ploverkit/interface/app/PloverkitAppDelegate.h"
#include "Ploverkit/interface/app/UpdaterController.h"
#include "Ploverkit/interface/menus/AboutPanel.h"
#include "Ploverkit/interface/menus/AgentSetupTexts.h"
#include "Ploverkit/interface/menus/PloverkitMenuBar.h"
#include "Ploverkit/model/AppModel.h"
#include "Ploverkit/model/FilePreferencesStore.h"
#include "Ploverkit/runs/session/ScriptRunSession.h"
#include "interface/InterfaceTestSupport.h"
#include "interface/menus/MenuTestSupport.h"
#include "model/WorkspaceTestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

using namespace ploverkit;
using namespace ploverkit::test;

namespace {

QJsonObject readJsonFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

struct CommandResult {
    int status = -1;
    QString output;
    QString error;
};

// Runs a program while the event loop goes on serving the application's side.
CommandResult runServing(const QString& program, const QStringList& arguments,
                         const QString& folder, const QProcessEnvironment& environment = {}) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(folder);
    if (!environment.isEmpty())
        process.setProcessEnvironment(environment);
    process.start();
    waitUntil([&] { return process.state() == QProcess::NotRunning; }, 60000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

void choose(QMenuBar& bar, const QString& title) {
    QAction* action = itemTitled(*menuTitled(bar, QStringLiteral("Ploverkit")), title);
    ASSERT_NE(action, nullptr) << title.toStdString();
    action->trigger();
    spinFor(30);
}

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
    environment.insert(QStringLiteral("PLOVERKIT_AGENT_SOCKET"),
                       QString::fromStdString(socketPath));
    const auto agentRun = [&] {
        return runServing(QStringLiteral(PLOVERKIT_EXECUTABLE),
                          {QStringLiteral("run"), QStringLiteral("serve"), QStringLiteral("--wait"),
                           QStringLiteral("1")},
                          folder, environment);
    };

    choose(bar, QStringLiteral("Allow Agent Control"));
    EXPECT_EQ(readJsonFile(preferencesFile).value(QStringLiteral("agentPermission")).toString(),
              QStringLiteral("denied"));
    const CommandResult refused = agentRun();
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.error.startsWith(QStringLiteral("The user has turned off agent control")))
        << refused.error.toStdString();
    EXPECT_TRUE(workspace->sessions().empty());

    choose(bar, QStringLiteral("Allow Agent Control"));
    EXPECT_FALSE(readJsonFile(preferencesFile).contains(QStringLiteral("agentPermission")));
    const CommandResult accepted = agentRun();
    EXPECT_EQ(accepted.status, 0) << accepted.error.toStdString();
    ASSERT_NE(workspace->session(QStringLiteral("serve")), nullptr);
    EXPECT_TRUE(workspace->session(QStringLiteral("serve"))->status().isActive());

    model.forceKillAllSessions();
    waitUntil([&] { return !model.hasActiveSessions(); });
    server.stop();
}

TEST(ApplicationMenu, ConnectAnAgentCopiesCommandsThatAShellReadsBack) {
    // The executable installed where a shell word needs quoting: a quote and a space.
    QTemporaryDir root;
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
        clipboard->setText(QStringLiteral("something else"));
        choose(bar, QString::fromUtf8(copy.item));
        EXPECT_EQ(clipboard->text(), copy.text) << copy.item;
    }
    EXPECT_TRUE(AgentSetupTexts::mcpSettings().contains(QStringLiteral("\"mcp\"")));

    // The shell reads the quoted word of the Claude Code command back as the path, and the
    // word runs the installed executable.
    choose(bar, QStringLiteral("Copy Command for Claude Code"));
    const QString command = clipboard->text();
    const QString word = command.mid(command.indexOf(QStringLiteral("-- ")) + 3).chopped(4);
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

TEST(ApplicationMenu, TheCommandLinePathIsTheRunningExecutable) {
    EXPECT_EQ(AgentSetupTexts::runningCommandLinePath(),
              QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget());
}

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
    EXPECT_GT(linkAt(QStringLiteral("example.org")),
              linkAt(QStringLiteral("ploverkit.example.org")));
    EXPECT_TRUE(credits.contains(QStringLiteral(">ploverkit.example.org</a><br><a ")));
    EXPECT_TRUE(credits.contains(QStringLiteral("align=\"center\"")));
    saveScreenshotAtNaturalSize(panel, QStringLiteral("about-panel"));

    // The key window's Close command: Ctrl+W closes it as its close button would.
    panel.show();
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
    bool canCheck = false;
    int checks = 0;
    bool canCheckForUpdates() const override { return canCheck; }
    void checkForUpdates() override { ++checks; }
    void setCanCheck(bool value) {
        canCheck = value;
        Q_EMIT canCheckForUpdatesChanged(value);
    }
};

TEST(ApplicationMenu, CheckForUpdatesFollowsTheUpdatersFlag) {
    MemoryPreferencesStore store;
    TestArea area;
    AppModel model(store, area.resolver());
    PloverkitAppDelegate delegate;
    FakeUpdater* updater = nullptr;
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
