#pragma once

#include "Ploverkit/base/Expected.h"
#include "Ploverkit/model/ProjectActivity.h"
#include "Ploverkit/model/StartError.h"
#include "Ploverkit/projects/PackageProject.h"
#include "Ploverkit/projects/ProjectLoadError.h"
#include "Ploverkit/projects/ProjectLoader.h"
#include "Ploverkit/projects/ToolResolver.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <variant>

namespace ploverkit {

class PreferencesStore;
class ProjectDirectoryWatcher;
class ScriptRunSession;
class ProjectWorkspace;

// A new workspace, or why its folder could not be loaded.
using WorkspaceOpenResult = Expected<std::shared_ptr<ProjectWorkspace>, ProjectLoadError>;

// A started run, or why the script could not start.
using StartResult = Expected<std::shared_ptr<ScriptRunSession>, StartError>;

// The state behind one open project tab: the loaded package.json (reloaded when the folder
// changes), the runs of its scripts, the project terminal, and the user's per-project
// choices (selection, hidden scripts, custom order, package manager chosen by hand), the
// last three kept in the preferences under the folder's path.
//
// Owned through std::shared_ptr so that an agent's wait can keep it alive. Main thread only.
// `changed()` is emitted after the published state changed; a run's change reaches it on a
// later turn of the main loop.
class ProjectWorkspace final : public QObject,
                               public std::enable_shared_from_this<ProjectWorkspace> {
    Q_OBJECT

    struct Token {};

public:
    using SessionMap = std::map<QString, std::shared_ptr<ScriptRunSession>>;

    // Loads `folder`'s package.json and starts watching the folder. `preferences` must outlive
    // the workspace.
    static WorkspaceOpenResult open(const QString& folder, ToolResolver resolver,
                                    PreferencesStore& preferences);

    ProjectWorkspace(Token, QString folder, PackageProject project, ToolResolver resolver,
                     PreferencesStore& preferences);
    ~ProjectWorkspace() override;

    ProjectWorkspace(const ProjectWorkspace&) = delete;
    ProjectWorkspace& operator=(const ProjectWorkspace&) = delete;

    // -- Published state --------------------------------------------------------------

    // The standardized folder path: the workspace's identity and its preference key.
    const QString& folderURL() const { return folderURL_; }
    const QString& id() const { return folderURL_; }
    const PackageProject& project() const { return project_; }

    const std::optional<QString>& selectedScriptID() const { return selectedScriptID_; }
    void setSelectedScriptID(std::optional<QString> name);

    // The latest run of each script that has run, by script name.
    const SessionMap& sessions() const { return sessions_; }
    std::shared_ptr<ScriptRunSession> session(const QString& name) const;

    // The banner text.
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    void setErrorMessage(std::optional<QString> message);

    const QSet<QString>& hiddenScriptIDs() const { return hiddenScriptIDs_; }
    // Replaces the hidden set without storing it; call saveHiddenScripts() afterwards.
    void setHiddenScriptIDs(QSet<QString> names);

    const QStringList& customScriptOrderIDs() const { return customScriptOrderIDs_; }

    const std::shared_ptr<ScriptRunSession>& terminalSession() const { return terminalSession_; }
    bool isTerminalVisible() const { return isTerminalVisible_; }
    void setTerminalVisible(bool visible);

    // -- Scripts and preferences ------------------------------------------------------

    // The script of the project (first by file order) named by the selection.
    std::optional<ProjectScript> selectedScript() const;
    std::shared_ptr<ScriptRunSession> selectedSession() const;
    // The project's scripts under the saved custom order.
    QList<ProjectScript> displayOrder() const;
    std::optional<QString> firstVisibleScriptID() const;
    // Scripts in display order that are hidden (not headings).
    QList<ProjectScript> hiddenScripts() const;
    bool hasVisibleScripts() const;
    // The manager chosen by hand for this folder, read from the preferences on each call.
    std::optional<PackageManager> managerOverride() const;

    void hideScript(const QString& name);
    void hideAllScripts();
    void showAllScripts();
    void saveHiddenScripts();
    // Moves `name` to the place of `target` in display order.
    void moveScript(const QString& name, const QString& target);
    void resetScriptOrder();
    void saveScriptOrder();
    void setManagerOverride(std::optional<PackageManager> manager);
    // Reads this folder's preferences again after another copy of the application changed
    // them, and announces the change.
    void takeStoredPreferences();

    // Adds or updates the agents' section of AGENTS.md, naming `commandLinePath` as the
    // command to run; a failure goes to the banner.
    void updateAgentsFile(const QString& commandLinePath);

    // -- Runs ---------------------------------------------------------------------------

    // Starts a new run of `script`, replacing its finished run; `select` makes it the
    // selection and brings its output to the front (the sidebar and menus do; agents don't).
    StartResult startScript(const ProjectScript& script, bool select);
    // Stops the script's active run, or starts it selected; failures go to the banner.
    void toggleScript(const ProjectScript& script);
    // Forgets the finished run of `name`; an active run stays.
    void clearSession(const QString& name);
    bool canRunSelectedScript() const;

    // -- The project terminal -----------------------------------------------------------

    void startTerminal();
    void showTerminal();
    void restartTerminal();
    void closeTerminal();

    // -- Run queries (a name package.json repeats counts once) -------------------------------

    // For each script in display order, its run when it has one.
    QList<std::shared_ptr<ScriptRunSession>> listedSessions() const;
    // Active runs of names that are no script any more, by name.
    QList<std::shared_ptr<ScriptRunSession>> orphanSessions() const;
    // The project terminal while it runs a command.
    QList<std::shared_ptr<ScriptRunSession>> busyTerminalSessions() const;
    QList<std::shared_ptr<ScriptRunSession>> activeSessions() const;
    QList<std::shared_ptr<ScriptRunSession>> failedSessions() const;
    QList<std::shared_ptr<ScriptRunSession>> menuBarSessions() const;
    ProjectActivity projectActivity() const;

    // Force-kills every run, hangs up the project terminal and stops watching the folder.
    // Runs stay in sessions() and record their own end, but no longer announce it here.
    void shutDown();

    // Whether the folder is still watched (false after shutDown()).
    bool isWatching() const { return watcher_ != nullptr; }

    // A burst of folder changes (an editor's save is several) leads to one reload this long
    // after the last of them. Tests that show what a burst does shorten it.
    static constexpr std::chrono::milliseconds kReloadDelay{300};
    void setReloadDelay(std::chrono::milliseconds delay) { reloadDelay_ = delay; }
    std::chrono::milliseconds reloadDelay() const { return reloadDelay_; }
    bool isShutDown() const { return isShutDown_; }

Q_SIGNALS:
    void changed();

private:
    void startWatching();
    void scheduleReload();
    void reloadProject();
    void setProjectFileProblem(std::optional<QString> message);
    void applyManagerWarning();
    bool isScriptName(const QString& name) const;
    bool hasActiveSession(const QString& name) const;
    std::optional<PackageManager> effectiveManager() const;
    void observeSession(const QString& name, const std::shared_ptr<ScriptRunSession>& session);
    QMetaObject::Connection forwardChanges(ScriptRunSession& session);

    const QString folderURL_;
    PackageProject project_;
    std::optional<QString> selectedScriptID_;
    SessionMap sessions_;
    std::optional<QString> errorMessage_;
    QSet<QString> hiddenScriptIDs_;
    QStringList customScriptOrderIDs_;
    std::shared_ptr<ScriptRunSession> terminalSession_;
    bool isTerminalVisible_ = false;
    ProjectLoader loader_;
    const ToolResolver resolver_;
    PreferencesStore& preferences_;
    std::unique_ptr<ProjectDirectoryWatcher> watcher_;
    QTimer reloadTimer_;
    std::chrono::milliseconds reloadDelay_ = kReloadDelay;
    std::optional<QString> projectFileProblem_;
    std::map<QString, QMetaObject::Connection> sessionObservers_;
    QMetaObject::Connection terminalObserver_;
    bool isShutDown_ = false;
};

} // namespace ploverkit
