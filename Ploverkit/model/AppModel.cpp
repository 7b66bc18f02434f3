/*
 * Holds the open project workspaces in tab order, the active tab, the recent projects, the agent
 * permission and a banner message, and announces their changes through Qt signals. Every operation
 * that changes them opens a ChangeScope. Nested scopes share a depth counter on the model, so only
 * the outermost one snapshots the published state and, when it ends, emits each signal whose field
 * differs, then changed() once. openProject either reuses an open workspace or opens a new one,
 * relays its changed signal and records the folder as recent. The close operations ask the
 * interface only when runs are active and act on whatever is still open once it answers;
 * removeWorkspaces then shuts those workspaces down and chooses the next active tab. Stored
 * preferences are read at construction and read again when the store reports changes made
 * elsewhere or a save problem.
 */
#include "Ploverkit/model/AppModel.h"

#include "Ploverkit/model/PreferencesStore.h"
#include "Ploverkit/model/QtFolderPaths.h"
#include "Ploverkit/projects/IsolatedText.h"
#include "Ploverkit/runs/session/MainQueue.h"
#include "Ploverkit/runs/session/ScriptRunSession.h"

#include <QSet>
#include <algorithm>

namespace ploverkit {
namespace {

// As the question shows it, unable to reorder the sentence around it.
QString projectName(const ProjectWorkspace& workspace) {
    return isolatedText(folderName(workspace.folderURL()));
}

} // namespace

// With one workspace, the question names it and speaks of "this project". With several, only those
// with active sessions are counted. If exactly one has them, it is named; otherwise their count is
// given. For example, closing three projects of which two run scripts gives "close 3 projects?"
// and "2 of them have scripts running".
CloseConfirmationText closeConfirmationText(const WorkspaceList& workspaces) {
    if (workspaces.size() == 1) {
        return {
            QStringLiteral("Stop running scripts and close %1?").arg(projectName(*workspaces[0])),
            QStringLiteral("Ploverkit needs to stop this project’s scripts before closing it.")};
    }
    WorkspaceList withRuns;
    for (const auto& workspace : workspaces) {
        if (!workspace->activeSessions().isEmpty())
            withRuns.append(workspace);
    }
    const QString informative =
        withRuns.size() == 1
            ? QStringLiteral("%1 has scripts running. Ploverkit needs to stop them first.")
                  .arg(projectName(*withRuns[0]))
            : QStringLiteral("%1 of them have scripts running. Ploverkit needs to stop them first.")
                  .arg(withRuns.size());
    return {QStringLiteral("Stop running scripts and close %1 projects?").arg(workspaces.size()),
            informative};
}

// Snapshots the published state when the outermost operation begins and announces what
// differs once it ends, so that views hear of each real change exactly once.
class AppModel::ChangeScope {
public:
    // Only the scope that raises the depth from 0 to 1 takes the snapshot. Inner scopes only
    // deepen the count, so openProjects, which calls openProject for each folder, announces the
    // combined result once.
    explicit ChangeScope(AppModel& model)
        : model_(model) {
        PLOVERKIT_ASSERT_MAIN_THREAD();
        if (model_.changeDepth_++ == 0)
            model_.stateBeforeChange_ = model_.publishedState();
    }
    // The scope that brings the depth back to zero moves the snapshot into a local before
    // announcing. A slot that starts another operation during the signals can then take its own
    // snapshot without disturbing this comparison.
    ~ChangeScope() {
        if (--model_.changeDepth_ > 0)
            return;
        const PublishedState before = std::move(*model_.stateBeforeChange_);
        model_.stateBeforeChange_.reset();
        model_.announceChangesSince(before);
    }
    // Not copyable, because each copy's destructor would lower the depth once more.
    ChangeScope(const ChangeScope&) = delete;
    ChangeScope& operator=(const ChangeScope&) = delete;

private:
    AppModel& model_;
};

// Covers only these six fields. shownSaveProblem_ and each workspace's inner state are not
// compared, so changes inside a workspace reach views only through the relayed changed()
// connection.
AppModel::PublishedState AppModel::publishedState() const {
    return {workspaces_,     activeWorkspaceID_, errorMessage_,
            recentProjects_, agentPermission_,   keyWindow_};
}

// The error message has no signal of its own: it only seeds `anything`, so a new message alone
// emits just changed(). The other fields each emit their own signal, in this fixed order, and
// changed() follows once. Workspace lists compare element by element as shared pointers, so moving
// a tab counts as a change.
void AppModel::announceChangesSince(const PublishedState& before) {
    const PublishedState now = publishedState();
    bool anything = now.errorMessage != before.errorMessage;
    const auto announce = [&](bool differs, void (AppModel::*signal)()) {
        if (!differs)
            return;
        anything = true;
        Q_EMIT(this->*signal)();
    };
    announce(now.workspaces != before.workspaces, &AppModel::workspacesChanged);
    announce(now.activeWorkspaceID != before.activeWorkspaceID, &AppModel::activeWorkspaceChanged);
    announce(now.keyWindow != before.keyWindow, &AppModel::keyWindowChanged);
    announce(now.agentPermission != before.agentPermission, &AppModel::agentPermissionChanged);
    announce(now.recentProjects != before.recentProjects, &AppModel::recentProjectsChanged);
    if (anything)
        Q_EMIT changed();
}

// Reads the recent list and the permission once. A missing list becomes empty, and any stored
// permission other than "denied", or none at all, means allowed. It then installs itself as the
// store's callback for outside changes and save problems.
AppModel::AppModel(PreferencesStore& preferences, ToolResolver resolver, QObject* parent)
    : QObject(parent)
    , resolver_(std::move(resolver))
    , preferences_(preferences) {
    recentProjects_ =
        preferences_.stringListValue(preferenceKeys::recentProjectPaths).value_or(QStringList{});
    agentPermission_ =
        preferences_.stringValue(preferenceKeys::agentPermission) == QStringLiteral("denied")
            ? AgentPermission::denied
            : AgentPermission::allowed;
    preferences_.onChangedElsewhere = [this](const QStringList& keys) {
        takePreferencesChangedElsewhere(keys);
    };
    preferences_.onSaveProblem = [this] { takeSaveProblem(); };
}

// Clears the store's callbacks first, because the store outlives the model and must not call into
// it afterwards. Then drops every workspace subscription.
AppModel::~AppModel() {
    preferences_.onChangedElsewhere = nullptr;
    preferences_.onSaveProblem = nullptr;
    for (auto& [folder, connection] : workspaceObservers_)
        disconnect(connection);
}

// -- Published state --------------------------------------------------------------------

void AppModel::setActiveWorkspaceID(std::optional<QString> folder) {
    // A folder that is not open is ignored. A null folder passes and clears the active tab.
    if (folder && indexOfFolder(folder) < 0)
        return;
    const ChangeScope scope(*this);
    activeWorkspaceID_ = std::move(folder);
}

std::shared_ptr<ProjectWorkspace> AppModel::activeWorkspace() const {
    // Null when no tab is active or when the active folder matches no open workspace.
    const qsizetype index = indexOfFolder(activeWorkspaceID_);
    return index < 0 ? nullptr : workspaces_[index];
}

// Matches with isSameFolder, whereas indexOfFolder compares the stored folder strings exactly.
// openProject uses this lookup to find a tab already open for the standardized path.
std::shared_ptr<ProjectWorkspace> AppModel::workspaceForFolder(const QString& folder) const {
    for (const auto& workspace : workspaces_) {
        if (isSameFolder(workspace->folderURL(), folder))
            return workspace;
    }
    return nullptr;
}

void AppModel::setErrorMessage(std::optional<QString> message) {
    const ChangeScope scope(*this);
    errorMessage_ = std::move(message);
}

void AppModel::setAgentPermission(AgentPermission permission) {
    const ChangeScope scope(*this);
    // Stored again even when unchanged, as every assignment is.
    if (permission == AgentPermission::denied)
        preferences_.setString(preferenceKeys::agentPermission, rawValue(permission));
    else
        preferences_.remove(preferenceKeys::agentPermission);
    agentPermission_ = permission;
}

void AppModel::setKeyWindow(KeyWindow window) {
    const ChangeScope scope(*this);
    keyWindow_ = window;
}

// A linear search that returns −1 for a null folder or for no match. Callers treat −1 as "no
// active tab".
qsizetype AppModel::indexOfFolder(const std::optional<QString>& folder) const {
    if (!folder)
        return -1;
    for (qsizetype i = 0; i < workspaces_.size(); ++i) {
        if (workspaces_[i]->folderURL() == *folder)
            return i;
    }
    return -1;
}

// -- Opening ------------------------------------------------------------------------------

void AppModel::openProjectPanel() {
    // Does nothing while the interface hook is unset. An empty choice (a cancel) opens nothing and
    // leaves the message as it was.
    if (!chooseProjectFolders)
        return;
    const QStringList folders = chooseProjectFolders();
    if (!folders.isEmpty())
        openProjects(folders);
}

// Every folder is tried, even after a failure. With a single folder the line is the bare error
// description; with several, each line starts with the folder's last component, such as "site:
// <description>". The message is replaced as a whole.
void AppModel::openProjects(const QStringList& folders) {
    const ChangeScope scope(*this);
    QStringList lines;
    for (const QString& folder : folders) {
        const WorkspaceOpenResult opened = openProject(folder, true);
        if (opened)
            continue;
        const ProjectLoadError* error = &opened.error();
        if (folders.size() == 1)
            lines.append(error->description());
        else
            lines.append(folderName(standardizedFolderPath(folder)) + QStringLiteral(": ") +
                         error->description());
    }
    // Settings that couldn't be saved (the recent list among them) are still said.
    errorMessage_ = lines.isEmpty() ? shownSaveProblem_ : std::optional(lines.join(u'\n'));
}

// The folder is standardized first, so the lookup and any new workspace use the same form. An
// already open workspace is activated only when asked, moved to the front of the recent list, and
// returned as a success. A failed open changes nothing and returns its error.
WorkspaceOpenResult AppModel::openProject(const QString& folder, bool activate) {
    const ChangeScope scope(*this);
    const QString standardized = standardizedFolderPath(folder);
    if (auto open = workspaceForFolder(standardized)) {
        if (activate)
            activeWorkspaceID_ = open->folderURL();
        rememberRecentProject(open->folderURL());
        return open;
    }
    WorkspaceOpenResult opened = ProjectWorkspace::open(standardized, resolver_, preferences_);
    if (!opened)
        return opened;
    const std::shared_ptr<ProjectWorkspace>& workspace = *opened;
    // Keyed by folder so that removeWorkspaces can disconnect the relay before shutting the
    // workspace down.
    workspaceObservers_[workspace->folderURL()] =
        connect(workspace.get(), &ProjectWorkspace::changed, this, &AppModel::changed);
    workspaces_.append(workspace);
    // A workspace opened without activation still becomes active when no tab was active.
    if (activate || !activeWorkspaceID_)
        activeWorkspaceID_ = workspace->folderURL();
    rememberRecentProject(workspace->folderURL());
    return opened;
}

// Removes every earlier entry of the folder so it appears once, puts it first and trims the list
// to kRecentProjectLimit. With 8 entries, reopening the fifth moves it first and keeps 8, while a
// new folder pushes the oldest out. The list is written to the store every time.
void AppModel::rememberRecentProject(const QString& folder) {
    const ChangeScope scope(*this);
    recentProjects_.removeAll(folder);
    recentProjects_.prepend(folder);
    if (recentProjects_.size() > kRecentProjectLimit)
        recentProjects_.resize(kRecentProjectLimit);
    storeRecentProjects();
}

void AppModel::clearRecentProjects() {
    const ChangeScope scope(*this);
    recentProjects_.clear();
    storeRecentProjects();
}

void AppModel::storeRecentProjects() {
    preferences_.setStringList(preferenceKeys::recentProjectPaths, recentProjects_);
}

// -- Tabs -----------------------------------------------------------------------------------

void AppModel::selectAdjacentWorkspace(int offset) {
    const qsizetype count = workspaces_.size();
    if (count < 2)
        return;
    const qsizetype index = indexOfFolder(activeWorkspaceID_);
    if (index < 0)
        return;
    // Wraps in both directions even though C++ % can return a negative value. With 3 tabs, index 0
    // and offset −1: (0−1)%3 is −1, 3+(−1) is 2, 2%3 is 2, the last tab. Index 2 and offset +1:
    // 3%3 is 0, then (3+0)%3 is 0, the first tab.
    const qsizetype target = (count + (index + offset) % count) % count;
    const ChangeScope scope(*this);
    activeWorkspaceID_ = workspaces_[target]->folderURL();
}

void AppModel::moveWorkspace(const QString& folder, qsizetype destination) {
    const qsizetype index = indexOfFolder(folder);
    if (index < 0)
        return;
    // The folder was found, so the list is not empty and the upper bound is at least 0. With 4
    // tabs, destination 10 becomes 3 and −5 becomes 0.
    const qsizetype target = std::clamp<qsizetype>(destination, 0, workspaces_.size() - 1);
    if (target == index)
        return;
    const ChangeScope scope(*this);
    workspaces_.move(index, target);
}

// Returns true without asking when no workspace has active sessions. Otherwise the interface hook
// decides, and an unset hook counts as a refusal.
bool AppModel::confirmClosing(const WorkspaceList& workspaces) {
    const bool anyActive = std::any_of(workspaces.begin(), workspaces.end(), [](const auto& w) {
        return !w->activeSessions().isEmpty();
    });
    if (!anyActive)
        return true;
    return confirmStopping && confirmStopping(workspaces);
}

// Keeps only the given workspaces that are still open, compared by pointer, in the given order.
WorkspaceList AppModel::stillOpen(const WorkspaceList& workspaces) const {
    WorkspaceList open;
    for (const auto& workspace : workspaces) {
        if (workspaces_.contains(workspace))
            open.append(workspace);
    }
    return open;
}

// The question may run a nested event loop in which projects open or close, so each close
// acts only on what is still open once it is answered.
void AppModel::closeProject(const std::shared_ptr<ProjectWorkspace>& workspace) {
    if (!workspace || !workspaces_.contains(workspace))
        return;
    if (confirmClosing({workspace}) && workspaces_.contains(workspace))
        removeWorkspaces({workspace});
}

// A null `keep` matches no workspace, so every tab closes.
void AppModel::closeOtherProjects(const std::shared_ptr<ProjectWorkspace>& keep) {
    WorkspaceList others;
    for (const auto& workspace : workspaces_) {
        if (workspace != keep)
            others.append(workspace);
    }
    if (others.isEmpty() || !confirmClosing(others))
        return;
    // Announced once the kept tab is active, not in between.
    const ChangeScope scope(*this);
    removeWorkspaces(stillOpen(others));
    // If the kept workspace closed while the question was shown, the active tab stays as
    // removeWorkspaces chose it.
    if (keep && workspaces_.contains(keep))
        activeWorkspaceID_ = keep->folderURL();
}

void AppModel::closeAllProjects() {
    if (workspaces_.isEmpty())
        return;
    // Copied before asking, because the question may change workspaces_ while it runs.
    const WorkspaceList all = workspaces_;
    if (confirmClosing(all))
        removeWorkspaces(stillOpen(all));
}

void AppModel::removeWorkspaces(const WorkspaceList& list) {
    const ChangeScope scope(*this);
    // A copy: the list may be workspaces_ itself, and observers may act during shutDown.
    const WorkspaceList workspaces = list;
    // The closing folders are collected up front, so whether a tab survives is judged by folder
    // throughout.
    QSet<QString> closing;
    for (const auto& workspace : workspaces)
        closing.insert(workspace->folderURL());
    // Taken before anything is removed, because the neighbour search walks the list in its old
    // order.
    const qsizetype activeIndex = indexOfFolder(activeWorkspaceID_);

    for (const auto& workspace : workspaces) {
        // Unsubscribe first: the model announces the whole removal once, at the end.
        if (auto observer = workspaceObservers_.find(workspace->folderURL());
            observer != workspaceObservers_.end()) {
            disconnect(observer->second);
            workspaceObservers_.erase(observer);
        }
        workspace->shutDown();
    }

    const auto survives = [&](const std::shared_ptr<ProjectWorkspace>& workspace) {
        return !closing.contains(workspace->folderURL());
    };
    // Example: with tabs A B C D, B active, and B and C closing, the search to the right skips C
    // and picks D. If D closes too, the search to the left picks A. If all close, no tab is
    // active.
    if (activeIndex >= 0 && closing.contains(*activeWorkspaceID_)) {
        std::optional<QString> next;
        for (qsizetype i = activeIndex + 1; i < workspaces_.size() && !next; ++i) {
            if (survives(workspaces_[i]))
                next = workspaces_[i]->folderURL();
        }
        for (qsizetype i = activeIndex - 1; i >= 0 && !next; --i) {
            if (survives(workspaces_[i]))
                next = workspaces_[i]->folderURL();
        }
        activeWorkspaceID_ = next;
    }
    // Removes the tabs only after the new active tab is chosen from the old order.
    workspaces_.removeIf([&](const auto& workspace) { return !survives(workspace); });
    if (workspaces_.isEmpty())
        errorMessage_.reset();
}

// In the main window with two or more tabs, Close acts on the tab; with one tab it acts on the
// window. The trailing return covers values outside the enum.
CloseCommandTarget AppModel::closeCommandTarget() const {
    switch (keyWindow_) {
    case KeyWindow::none:
        return CloseCommandTarget::none;
    case KeyWindow::main:
        return workspaces_.size() >= 2 ? CloseCommandTarget::projectTab
                                       : CloseCommandTarget::window;
    case KeyWindow::other:
        return CloseCommandTarget::window;
    }
    return CloseCommandTarget::none;
}

// Asks the interface for the current key window when it can, because the last reported one may be
// out of date. With several tabs in the main window it closes the active project, which may ask
// first. Otherwise, or when no tab is active, it closes the key window through the hook.
void AppModel::performCloseCommand() {
    const KeyWindow key = currentKeyWindow ? currentKeyWindow() : keyWindow_;
    if (key == KeyWindow::none)
        return;
    if (key == KeyWindow::main && workspaces_.size() > 1) {
        if (auto active = activeWorkspace()) {
            closeProject(active);
            return;
        }
    }
    if (closeKeyWindow)
        closeKeyWindow();
}

// -- Runs of every project ------------------------------------------------------------------

bool AppModel::hasFailedSessions() const {
    return std::any_of(workspaces_.begin(), workspaces_.end(),
                       [](const auto& w) { return !w->failedSessions().isEmpty(); });
}

bool AppModel::hasActiveSessions() const {
    return std::any_of(workspaces_.begin(), workspaces_.end(),
                       [](const auto& w) { return !w->activeSessions().isEmpty(); });
}

WorkspaceList AppModel::menuBarWorkspaces() const {
    WorkspaceList listed;
    for (const auto& workspace : workspaces_) {
        if (!workspace->menuBarSessions().isEmpty())
            listed.append(workspace);
    }
    return listed;
}

void AppModel::stopAllSessions() {
    // Iterates a copy, so the loop is not disturbed if the list changes while sessions react.
    // Script sessions are asked to stop, and a terminal only has its command interrupted.
    const WorkspaceList all = workspaces_;
    for (const auto& workspace : all) {
        for (const auto& [name, session] : workspace->sessions())
            session->stopRun();
        if (const auto& terminal = workspace->terminalSession())
            terminal->interruptCommand();
    }
}

// Escalates from stopAllSessions: script sessions and terminals are all force-killed.
void AppModel::forceKillAllSessions() {
    const WorkspaceList all = workspaces_;
    for (const auto& workspace : all) {
        for (const auto& [name, session] : workspace->sessions())
            session->forceKill();
        if (const auto& terminal = workspace->terminalSession())
            terminal->forceKill();
    }
}

void AppModel::terminateAllShells() {
    // Touches only each workspace's terminal session and leaves script sessions alone.
    const WorkspaceList all = workspaces_;
    for (const auto& workspace : all) {
        if (const auto& terminal = workspace->terminalSession())
            terminal->terminateShell();
    }
}

// -- Preferences another copy of the application changed ---------------------------------

void AppModel::takeSaveProblem() {
    const ChangeScope scope(*this);
    // Said in the application's banner; withdrawn once saved, unless the banner has said
    // something else since.
    const std::optional<QString> problem = preferences_.saveProblem();
    // Example: a failed save with text P shows P and records it. If an open error E replaces the
    // banner and a later save succeeds, E stays; if the banner still shows P, it is cleared.
    if (problem)
        errorMessage_ = problem;
    else if (errorMessage_ == shownSaveProblem_)
        errorMessage_.reset();
    shownSaveProblem_ = problem;
}

// Only the keys the store names are read again, with the same parsing as the constructor.
// Project-scoped keys make every open workspace reread its stored preferences. The scope announces
// only what actually differs, so a reported key whose value is unchanged emits nothing.
void AppModel::takePreferencesChangedElsewhere(const QStringList& keys) {
    const ChangeScope scope(*this);
    if (keys.contains(preferenceKeys::recentProjectPaths))
        recentProjects_ = preferences_.stringListValue(preferenceKeys::recentProjectPaths)
                              .value_or(QStringList{});
    if (keys.contains(preferenceKeys::agentPermission))
        agentPermission_ =
            preferences_.stringValue(preferenceKeys::agentPermission) == QStringLiteral("denied")
                ? AgentPermission::denied
                : AgentPermission::allowed;
    if (keys.contains(preferenceKeys::hiddenScriptsByProject) ||
        keys.contains(preferenceKeys::scriptOrderByProject) ||
        keys.contains(preferenceKeys::managerOverrides)) {
        for (const auto& workspace : workspaces_)
            workspace->takeStoredPreferences();
    }
}

} // namespace ploverkit
