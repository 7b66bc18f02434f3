/*
 * Builds the Scripts menu's actions once, then sets their enabling, visibility and text from the
 * active workspace on each refresh. refresh keeps that workspace only as a weak pointer, and every
 * handler goes through liveWorkspace, so an action fired after the project was destroyed or shut
 * down does nothing. Most items are wired to member functions through addItem; the hide-all and
 * show-all items use lambdas. The constructor ends with a refresh so the first state already
 * matches the model.
 */
#include "Ploverkit/interface/menus/ScriptsMenu.h"

#include "Ploverkit/model/AppModel.h"
#include "Ploverkit/runs/session/ScriptRunSession.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace ploverkit {

ScriptsMenu::ScriptsMenu(QMenuBar& bar, AppModel& model)
    : QObject(&bar)
    , model_(model) {
    // The ampersand makes S the menu's keyboard mnemonic.
    menu_ = bar.addMenu(QStringLiteral("&Scripts"));
    menu_->setObjectName(QStringLiteral("scriptsMenu"));

    run_ = addItem(QStringLiteral("Run Selected Script"), "runSelectedScriptAction",
                   &ScriptsMenu::runSelectedScript);
    run_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    stop_ = addItem(QStringLiteral("Stop Selected Script"), "stopSelectedScriptAction",
                    &ScriptsMenu::stopSelectedScript);
    stop_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Period));
    menu_->addSeparator();
    clear_ = addItem(QStringLiteral("Clear Selected Run"), "clearSelectedRunAction",
                     &ScriptsMenu::clearSelectedRun);
    menu_->addSeparator();
    hideAll_ = menu_->addAction(QStringLiteral("Hide All Scripts"));
    hideAll_->setObjectName(QStringLiteral("hideAllScriptsAction"));
    connect(hideAll_, &QAction::triggered, this, [this] {
        if (const auto w = liveWorkspace())
            w->hideAllScripts();
    });
    showAll_ = menu_->addAction(QStringLiteral("Show All Scripts"));
    showAll_->setObjectName(QStringLiteral("showAllScriptsAction"));
    connect(showAll_, &QAction::triggered, this, [this] {
        if (const auto w = liveWorkspace())
            w->showAllScripts();
    });
    menu_->addSeparator();
    terminal_ = addItem(QStringLiteral("Show Terminal"), "toggleTerminalAction",
                        &ScriptsMenu::toggleTerminal);
    terminal_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_QuoteLeft));

    refresh();
}

std::shared_ptr<ProjectWorkspace> ScriptsMenu::liveWorkspace() const {
    // lock gives null once the workspace is destroyed; a workspace still alive but shut down is
    // treated the same way.
    auto w = workspace_.lock();
    return w && !w->isShutDown() ? w : nullptr;
}

QAction* ScriptsMenu::addItem(const QString& title, const char* name,
                              void (ScriptsMenu::*action)()) {
    QAction* item = menu_->addAction(title);
    item->setObjectName(QString::fromLatin1(name));
    connect(item, &QAction::triggered, this, action);
    return item;
}

void ScriptsMenu::refresh() {
    const std::shared_ptr<ProjectWorkspace> w = model_.activeWorkspace();
    workspace_ = w;
    // selectedRun stays null without a workspace or without a selected session, and only an active
    // status counts as running.
    const std::shared_ptr<ScriptRunSession> selectedRun = w ? w->selectedSession() : nullptr;
    const bool selectedRunIsActive = selectedRun && selectedRun->status().isActive();

    run_->setEnabled(w && w->canRunSelectedScript());
    // Stop is shown only for an active run and Clear is enabled only for an inactive one, so a
    // given run never offers both.
    stop_->setVisible(selectedRunIsActive);
    clear_->setEnabled(selectedRun && !selectedRunIsActive);
    hideAll_->setEnabled(w && w->hasVisibleScripts());
    showAll_->setEnabled(w && !w->hiddenScripts().isEmpty());
    // The title follows the terminal's visibility, matching what toggleTerminal will do next.
    terminal_->setText(w && w->isTerminalVisible() ? QStringLiteral("Hide Terminal")
                                                   : QStringLiteral("Show Terminal"));
    terminal_->setEnabled(w != nullptr);
}

void ScriptsMenu::runSelectedScript() {
    const auto w = liveWorkspace();
    if (!w)
        return;
    const std::optional<ProjectScript> script = w->selectedScript();
    // A selected section heading is never started.
    if (!script || script->isSectionHeading())
        return;
    // A failed start is not thrown; its error message is stored on the workspace instead.
    if (const StartResult started = w->startScript(*script, true); !started)
        w->setErrorMessage(started.error().message());
}

void ScriptsMenu::stopSelectedScript() {
    const auto w = liveWorkspace();
    if (!w)
        return;
    // Activity is checked again when triggered, because the menu's state comes from a deferred
    // refresh and may be out of date.
    if (const auto run = w->selectedSession(); run && run->status().isActive())
        run->stopRun();
}

void ScriptsMenu::clearSelectedRun() {
    const auto w = liveWorkspace();
    // Clearing needs a selected script ID; without one nothing happens.
    if (w && w->selectedScriptID())
        w->clearSession(*w->selectedScriptID());
}

void ScriptsMenu::toggleTerminal() {
    const auto w = liveWorkspace();
    if (!w)
        return;
    // Hiding and showing use different workspace calls: setTerminalVisible(false) to hide,
    // showTerminal() to show.
    if (w->isTerminalVisible())
        w->setTerminalVisible(false);
    else
        w->showTerminal();
}

} // namespace ploverkit
