#pragma once

#include "Ploverkit/model/AgentPermission.h"
#include "Ploverkit/model/ProjectWorkspace.h"
#include "Ploverkit/projects/ToolResolver.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace ploverkit {

class PreferencesStore;

using WorkspaceList = QList<std::shared_ptr<ProjectWorkspace>>;

// Which window has the keyboard focus, as the interface reports it.
enum class KeyWindow { none, main, other };

// What the Close command acts on: the active tab, the key window, or nothing.
enum class CloseCommandTarget { projectTab, window, none };

// The texts of the question asked before closing projects that have active runs.
struct CloseConfirmationText {
    QString message;
    QString informativeText;
    friend bool operator==(const CloseConfirmationText&, const CloseConfirmationText&) = default;
};

// The confirming button (first and default) and the cancelling one.
inline const QString kStopAndCloseButtonTitle = QStringLiteral("Stop and Close");
inline const QString kCancelButtonTitle = QStringLiteral("Cancel");

// The question for closing `workspaces`, a project named by its folder's last component.
CloseConfirmationText closeConfirmationText(const WorkspaceList& workspaces);

// The application's model: the open projects in tab order (one per folder), the active tab,
// the recent projects, the agent permission and an application-wide message. Windows and
// dialogs belong to the interface, which reports the key window and provides the hooks
// below. Main thread only. Each operation announces only what really changed, after it
// changed: the finer signals first, then `changed()` once; `changed()` also relays every
// change of an open workspace.
class AppModel final : public QObject {
    Q_OBJECT

public:
    static constexpr int kRecentProjectLimit = 8;

    // `preferences` must outlive the model.
    AppModel(PreferencesStore& preferences, ToolResolver resolver, QObject* parent = nullptr);
    ~AppModel() override;

    // -- Published state --------------------------------------------------------------

    const WorkspaceList& workspaces() const { return workspaces_; }
    const std::optional<QString>& activeWorkspaceID() const { return activeWorkspaceID_; }
    // Makes the open workspace with this folder the active tab (a tab click).
    void setActiveWorkspaceID(std::optional<QString> folder);
    std::shared_ptr<ProjectWorkspace> activeWorkspace() const;
    // The open workspace whose folder is the same as `folder`, if any.
    std::shared_ptr<ProjectWorkspace> workspaceForFolder(const QString& folder) const;

    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    void setErrorMessage(std::optional<QString> message);

    const QStringList& recentProjects() const { return recentProjects_; }

    AgentPermission agentPermission() const { return agentPermission_; }
    // Stored at once: "denied" under "agentPermission", or the key removed when allowed.
    void setAgentPermission(AgentPermission permission);

    // -- Hooks the interface sets -------------------------------------------------------

    // Asked before closing projects of which some have active runs; true closes them.
    // Until the interface sets it, closing such projects is refused.
    std::function<bool(const WorkspaceList&)> confirmStopping;
    // The folders the user chose in the open panel; empty when cancelled.
    std::function<QStringList()> chooseProjectFolders;
    // The key window at this moment; without it the last reported one is used.
    std::function<KeyWindow()> currentKeyWindow;
    // Closes the key window as its close button would.
    std::function<void()> closeKeyWindow;

    // The interface reports each change of the key window.
    void setKeyWindow(KeyWindow window);
    KeyWindow keyWindow() const { return keyWindow_; }

    // -- Opening ------------------------------------------------------------------------

    void openProjectPanel();
    // Opens each folder, activating it; failures become lines of errorMessage().
    void openProjects(const QStringList& folders);
    // The open workspace for `folder`, or a newly opened one appended as the last tab.
    WorkspaceOpenResult openProject(const QString& folder, bool activate);
    void rememberRecentProject(const QString& folder);
    void clearRecentProjects();

    // -- Tabs ---------------------------------------------------------------------------

    // Activates the tab `offset` (−1 or +1) away from the active one, wrapping around.
    void selectAdjacentWorkspace(int offset);
    // Moves the tab of `folder` to `destination`, clamped to the tab range.
    void moveWorkspace(const QString& folder, qsizetype destination);
    // Whether closing `workspaces` may go ahead: asks only when some have active runs.
    bool confirmClosing(const WorkspaceList& workspaces);
    void closeProject(const std::shared_ptr<ProjectWorkspace>& workspace);
    void closeOtherProjects(const std::shared_ptr<ProjectWorkspace>& keep);
    void closeAllProjects();
    // Shuts the workspaces down and removes their tabs without asking; when the active tab
    // closes, the nearest surviving tab to its right (else to its left) becomes active.
    void removeWorkspaces(const WorkspaceList& workspaces);
    CloseCommandTarget closeCommandTarget() const;
    void performCloseCommand();

    // -- Runs of every project ----------------------------------------------------------

    bool hasFailedSessions() const;
    bool hasActiveSessions() const;
    WorkspaceList menuBarWorkspaces() const;
    void stopAllSessions();
    void forceKillAllSessions();
    void terminateAllShells();

Q_SIGNALS:
    void changed();
    // The open workspaces: a tab opened, closed or moved.
    void workspacesChanged();
    void activeWorkspaceChanged();
    void keyWindowChanged();
    void agentPermissionChanged();
    void recentProjectsChanged();

private:
    class ChangeScope;
    // What the signals announce, compared before and after an operation.
    struct PublishedState {
        WorkspaceList workspaces;
        std::optional<QString> activeWorkspaceID;
        std::optional<QString> errorMessage;
        QStringList recentProjects;
        AgentPermission agentPermission;
        KeyWindow keyWindow;
    };
    PublishedState publishedState() const;
    void announceChangesSince(const PublishedState& before);

    // Another copy of the application changed stored preferences: take the new values.
    void takePreferencesChangedElsewhere(const QStringList& keys);
    // The preferences couldn't be saved, or now could: tell the person.
    void takeSaveProblem();
    qsizetype indexOfFolder(const std::optional<QString>& folder) const;
    WorkspaceList stillOpen(const WorkspaceList& workspaces) const;
    void storeRecentProjects();

    WorkspaceList workspaces_;
    std::optional<QString> activeWorkspaceID_;
    std::optional<QString> errorMessage_;
    // The save problem last put into errorMessage_.
    std::optional<QString> shownSaveProblem_;
    QStringList recentProjects_;
    AgentPermission agentPermission_ = AgentPermission::allowed;
    KeyWindow keyWindow_ = KeyWindow::none;
    const ToolResolver resolver_;
    PreferencesStore& preferences_;
    std::map<QString, QMetaObject::Connection> workspaceObservers_;
    // Operations nest (opening several folders opens each); only the outermost announces.
    int changeDepth_ = 0;
    std::optional<PublishedState> stateBeforeChange_;
};

} // namespace ploverkit
