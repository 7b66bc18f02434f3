/*
 * Builds the Ploverkit menu on the given bar and wires each item. About opens the shared panel,
 * and Check for Updates goes through a view model that also drives the item's enabled state. Allow
 * Agent Control asks the model for the opposite permission, the Connect an Agent submenu copies
 * texts to the pasteboard, and Quit asks the delegate to quit. This object is a child of the bar,
 * and the bar owns the menu. The check mark shows the model's permission as of the last refresh.
 */
#include "Ploverkit/interface/menus/ApplicationMenu.h"

#include "Ploverkit/interface/menus/AboutPanel.h"
#include "Ploverkit/interface/menus/AgentSetupTexts.h"
#include "Ploverkit/interface/menus/CheckForUpdatesViewModel.h"
#include "Ploverkit/interface/shared/PloverkitAppDelegate.h"
#include "Ploverkit/interface/style/Pasteboard.h"
#include "Ploverkit/model/AppModel.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace ploverkit {

ApplicationMenu::ApplicationMenu(QMenuBar& bar, AppModel& model, PloverkitAppDelegate& delegate,
                                 QString commandLinePath)
    : QObject(&bar)
    , model_(model)
    , commandLinePath_(std::move(commandLinePath)) {
    menu_ = bar.addMenu(QStringLiteral("&Ploverkit"));
    menu_->setObjectName(QStringLiteral("applicationMenu"));

    QAction* about = menu_->addAction(QStringLiteral("About Ploverkit"));
    about->setObjectName(QStringLiteral("aboutAction"));
    // NoRole keeps Qt from moving the item, by its title, into a platform's application menu. The
    // same holds for the update and quit items.
    about->setMenuRole(QAction::NoRole);
    connect(about, &QAction::triggered, this, [] { showAboutPanel(); });

    updates_ = new CheckForUpdatesViewModel(delegate.updaterController(), this);
    checkForUpdates_ = menu_->addAction(QStringLiteral("Check for Updates…"));
    checkForUpdates_->setObjectName(QStringLiteral("checkForUpdatesAction"));
    checkForUpdates_->setMenuRole(QAction::NoRole);
    // The item takes the current value here, then follows the view model's change signal, whose
    // bool goes straight to setEnabled.
    checkForUpdates_->setEnabled(updates_->canCheckForUpdates());
    connect(updates_, &CheckForUpdatesViewModel::canCheckForUpdatesChanged, checkForUpdates_,
            &QAction::setEnabled);
    connect(checkForUpdates_, &QAction::triggered, updates_,
            &CheckForUpdatesViewModel::checkForUpdates);

    menu_->addSeparator();
    allowAgentControl_ = menu_->addAction(QStringLiteral("Allow Agent Control"));
    allowAgentControl_->setObjectName(QStringLiteral("allowAgentControlAction"));
    allowAgentControl_->setCheckable(true);
    // The model holds the state: the click only asks for the opposite of what it shows.
    connect(allowAgentControl_, &QAction::triggered, this, [this] {
        model_.setAgentPermission(model_.agentPermission() == AgentPermission::allowed
                                      ? AgentPermission::denied
                                      : AgentPermission::allowed);
    });
    buildConnectAgentMenu();

    menu_->addSeparator();
    QAction* quit = menu_->addAction(QStringLiteral("Quit Ploverkit"));
    quit->setObjectName(QStringLiteral("quitAction"));
    quit->setMenuRole(QAction::NoRole);
    // Ctrl+Q belongs to the program while a terminal has the focus; Ctrl+Shift+Q quits from
    // there too.
    quit->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Q), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Q)});
    // ApplicationShortcut makes both keys work in any window of the application.
    quit->setShortcutContext(Qt::ApplicationShortcut);
    // The delegate is the connection's context, so the connection ends when the delegate is
    // destroyed.
    connect(quit, &QAction::triggered, &delegate, [&delegate] { delegate.requestQuit(); });

    refresh();
}

void ApplicationMenu::buildConnectAgentMenu() {
    QMenu* connectAgent = menu_->addMenu(QStringLiteral("Connect an Agent"));
    connectAgent->setObjectName(QStringLiteral("connectAgentMenu"));
    // Each text is a callable run on every click, so the copied text, including the chosen socket
    // path, is computed at copy time, not when the menu is built.
    const auto addCopy = [&](const QString& title, const char* name, auto text) {
        QAction* action = connectAgent->addAction(title);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, [text] { copyToPasteboard(text()); });
    };
    const QString path = commandLinePath_;
    addCopy(QStringLiteral("Copy Command for Claude Code"), "copyClaudeCommandAction", [path] {
        return AgentSetupTexts::claudeCommand(path, AgentSetupTexts::chosenSocketPath());
    });
    addCopy(QStringLiteral("Copy Command for Codex"), "copyCodexCommandAction", [path] {
        return AgentSetupTexts::codexCommand(path, AgentSetupTexts::chosenSocketPath());
    });
    addCopy(QStringLiteral("Copy MCP Server Settings"), "copyMCPSettingsAction",
            [] { return AgentSetupTexts::mcpSettings(); });
    connectAgent->addSeparator();
    addCopy(QStringLiteral("Copy Command-Line Path"), "copyCommandLinePathAction",
            [path] { return path; });
}

void ApplicationMenu::refresh() {
    // Only the model decides the mark: the toggle a click makes on the checkable action is
    // overwritten the next time this runs.
    allowAgentControl_->setChecked(model_.agentPermission() == AgentPermission::allowed);
}

} // namespace ploverkit
