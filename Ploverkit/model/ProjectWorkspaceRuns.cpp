// The runs of a workspace's scripts, its project terminal, and the queries that count them.
#include "Ploverkit/model/ProjectWorkspace.h"
#include "Ploverkit/projects/ProjectDirectoryWatcher.h"
#include "Ploverkit/projects/ScriptRunArguments.h"
#include "Ploverkit/runs/session/MainQueue.h"
#include "Ploverkit/runs/session/ScriptRunSession.h"

#include <QSet>
#include <algorithm>

namespace ploverkit {
namespace {

using SessionList = QList<std::shared_ptr<ScriptRunSession>>;

// The banner text for a refused start when no manager is chosen or detected and the project has no
// managerWarning of its own.
const QString kChooseManagerMessage =
    QStringLiteral("Choose a package manager before running this script.");

bool isActive(const std::shared_ptr<ScriptRunSession>& session) {
    return session->status().isActive();
}

// Only the failed kind counts; a run that ended any other way is neither active nor failed.
bool isFailed(const std::shared_ptr<ScriptRunSession>& session) {
    return session->status().kind() == RunStatus::Kind::failed;
}

// Keeps the input order, so lists narrowed from listedSessions() stay in display order.
SessionList filtered(const SessionList& sessions,
                     const std::function<bool(const std::shared_ptr<ScriptRunSession>&)>& keep) {
    SessionList result;
    std::copy_if(sessions.begin(), sessions.end(), std::back_inserter(result), keep);
    return result;
}

} // namespace

// -- Runs -----------------------------------------------------------------------------------

bool ProjectWorkspace::hasActiveSession(const QString& name) const {
    // Only the latest run of each name is kept, so this asks about that run; a name that never ran
    // gives false.
    const auto found = sessions_.find(name);
    return found != sessions_.end() && isActive(found->second);
}

// A manager chosen by hand wins over the detected one; with neither, starts are refused and
// canRunSelectedScript() is false.
std::optional<PackageManager> ProjectWorkspace::effectiveManager() const {
    if (auto manager = managerOverride())
        return manager;
    return project_.detectedManager;
}

// The heading and already-running refusals come before the selection moves, so they change nothing
// and emit nothing; every later refusal goes through refuse().
StartResult ProjectWorkspace::startScript(const ProjectScript& script, bool select) {
    PLOVERKIT_ASSERT_MAIN_THREAD();
    if (script.isSectionHeading())
        return unexpected(StartError::notAScript());
    if (hasActiveSession(script.name))
        return unexpected(StartError::alreadyRunning(script.name));

    // The selection follows the user's click even when the start fails below.
    const bool selectionChanged = select && selectedScriptID_ != script.name;
    if (select)
        selectedScriptID_ = script.name;
    // Emits changed() only when the selection moved, so a refused start that left the selection
    // alone stays silent; the caller gets the error either way.
    const auto refuse = [&](StartError error) -> StartResult {
        if (selectionChanged)
            Q_EMIT changed();
        return unexpected(std::move(error));
    };

    if (!reachesProgramsWhole(script.name))
        return refuse(StartError::nameNoProgramTakes(script.name));
    if (auto repeated = project_.repeatedKeyKeepingFromRunning(script.name))
        return refuse(StartError::repeatedInPackageJSON(std::move(*repeated)));
    // With no manager the message is the project's own warning, or kChooseManagerMessage when it
    // has none.
    const std::optional<PackageManager> manager = effectiveManager();
    if (!manager)
        return refuse(
            StartError::noPackageManager(project_.managerWarning.value_or(kChooseManagerMessage)));
    if (!canRunScriptNamed(*manager, script.name))
        return refuse(StartError::nameManagerCantRun(*manager, script.name));
    const std::optional<ResolvedTool> tool = resolver_.resolve(rawValue(*manager));
    if (!tool)
        return refuse(StartError::missingTool(*manager));

    // Only a selected start clears the banner and hides the terminal so its output comes to the
    // front; an agent's start leaves the view as it is.
    if (select) {
        errorMessage_.reset();
        isTerminalVisible_ = false;
    }
    auto session = ScriptRunSession::create(script, *manager);
    // Any run this replaces has finished, since an active one was refused above; observeSession()
    // drops its connection, and the new one is connected before startRun() so changes made while
    // starting are forwarded.
    sessions_[script.name] = session;
    observeSession(script.name, session);
    session->startRun(*tool, folderURL_);
    Q_EMIT changed();
    return session;
}

void ProjectWorkspace::toggleScript(const ProjectScript& script) {
    PLOVERKIT_ASSERT_MAIN_THREAD();
    // An active run is stopped whatever the script is, so a run under a name that became a heading
    // can still be stopped; a heading is otherwise ignored.
    if (const auto running = session(script.name); running && isActive(running)) {
        running->stopRun();
        return;
    }
    if (script.isSectionHeading())
        return;
    const StartResult started = startScript(script, true);
    if (!started)
        setErrorMessage(started.error().message());
}

void ProjectWorkspace::clearSession(const QString& name) {
    PLOVERKIT_ASSERT_MAIN_THREAD();
    const auto found = sessions_.find(name);
    // Unknown names and active runs are left alone; the observer is disconnected first so the
    // forgotten run no longer signals here.
    if (found == sessions_.end() || isActive(found->second))
        return;
    if (auto observer = sessionObservers_.find(name); observer != sessionObservers_.end()) {
        disconnect(observer->second);
        sessionObservers_.erase(observer);
    }
    sessions_.erase(found);
    Q_EMIT changed();
}

// Makes only the selection, manager and active-run checks, so startScript() can still refuse for
// the name, a repeated key or a missing tool.
bool ProjectWorkspace::canRunSelectedScript() const {
    const auto script = selectedScript();
    if (!script || !effectiveManager())
        return false;
    return !hasActiveSession(script->name);
}

QMetaObject::Connection ProjectWorkspace::forwardChanges(ScriptRunSession& session) {
    // A run's change reaches the workspace's observers on a later turn of the main loop,
    // after the change has taken effect; a workspace gone by then hears nothing.
    return connect(&session, &ScriptRunSession::changed, this, [weak = weak_from_this()] {
        // Each change of a run posts its own deferred emit, so a burst of run changes gives as
        // many changed() signals.
        postToMainQueue([weak] {
            const auto workspace = weak.lock();
            if (workspace && !workspace->isShutDown_)
                Q_EMIT workspace->changed();
        });
    });
}

void ProjectWorkspace::observeSession(const QString& name,
                                      const std::shared_ptr<ScriptRunSession>& session) {
    // For a new name operator[] makes an empty connection, and disconnecting it does nothing.
    auto& observer = sessionObservers_[name];
    disconnect(observer);
    observer = forwardChanges(*session);
}

// -- The project terminal -------------------------------------------------------------------

void ProjectWorkspace::startTerminal() {
    PLOVERKIT_ASSERT_MAIN_THREAD();
    // Without a chosen or detected manager the terminal falls back to npm.
    const PackageManager manager = effectiveManager().value_or(PackageManager::npm);
    // The old terminal's connection is cut before it is replaced; the old process itself is not
    // stopped here, which is why restartTerminal() kills it first.
    disconnect(terminalObserver_);
    terminalSession_ = ScriptRunSession::createTerminal(manager);
    terminalObserver_ = forwardChanges(*terminalSession_);

    const QString shell = loginShellPath();
    QMap<QString, QString> environment = resolver_.environment();
    // PATH is replaced by the resolver's search directories joined with ':', so the login shell
    // finds the same tools the scripts do.
    environment.insert(QStringLiteral("PATH"), resolver_.searchDirectories().join(u':'));
    environment.insert(QStringLiteral("SHELL"), shell);
    terminalSession_->launchProcess(shell, {QStringLiteral("-l")}, environment, folderURL_,
                                    QStringLiteral("the shell"));
    Q_EMIT changed();
}

void ProjectWorkspace::showTerminal() {
    PLOVERKIT_ASSERT_MAIN_THREAD();
    // A running terminal is reused; a missing or ended one is started afresh.
    if (!terminalSession_ || !isActive(terminalSession_))
        startTerminal();
    setTerminalVisible(true);
}

void ProjectWorkspace::restartTerminal() {
    PLOVERKIT_ASSERT_MAIN_THREAD();
    if (terminalSession_)
        terminalSession_->forceKill();
    startTerminal();
    setTerminalVisible(true);
}

void ProjectWorkspace::closeTerminal() {
    PLOVERKIT_ASSERT_MAIN_THREAD();
    // The connection is cut before the session is dropped, so the shell's last changes are not
    // forwarded here.
    if (terminalSession_)
        terminalSession_->terminateShell();
    disconnect(terminalObserver_);
    terminalObserver_ = {};
    terminalSession_.reset();
    isTerminalVisible_ = false;
    Q_EMIT changed();
}

// -- Queries --------------------------------------------------------------------------------

SessionList ProjectWorkspace::listedSessions() const {
    SessionList listed;
    // A name package.json repeats appears twice in display order; with scripts build, test, build
    // the build run is listed once, in first place.
    QSet<QString> seen;
    for (const ProjectScript& script : displayOrder()) {
        if (seen.contains(script.name))
            continue;
        seen.insert(script.name);
        if (auto run = session(script.name))
            listed.append(std::move(run));
    }
    return listed;
}

SessionList ProjectWorkspace::orphanSessions() const {
    std::vector<std::pair<QByteArray, std::shared_ptr<ScriptRunSession>>> orphans;
    // Finished runs of removed names are left out, so an orphan disappears from these lists once
    // it ends.
    for (const auto& [name, run] : sessions_) {
        if (!isScriptName(name) && isActive(run))
            orphans.emplace_back(name.toUtf8(), run);
    }
    // By Unicode scalar values, which is the order of the UTF-8 bytes.
    std::sort(orphans.begin(), orphans.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    SessionList result;
    for (auto& [key, run] : orphans)
        result.append(std::move(run));
    return result;
}

SessionList ProjectWorkspace::busyTerminalSessions() const {
    // An open shell idling at its prompt doesn't count; only a command running in it does.
    if (terminalSession_ && terminalSession_->isRunningCommand())
        return {terminalSession_};
    return {};
}

SessionList ProjectWorkspace::activeSessions() const {
    // Listed runs come first in display order, then orphans by name, then the busy terminal.
    return filtered(listedSessions(), isActive) + orphanSessions() + busyTerminalSessions();
}

SessionList ProjectWorkspace::failedSessions() const {
    return filtered(listedSessions(), isFailed);
}

SessionList ProjectWorkspace::menuBarSessions() const {
    // Failed runs count only among listed scripts; orphans and the terminal appear only while
    // active.
    return filtered(listedSessions(),
                    [](const auto& run) { return isActive(run) || isFailed(run); }) +
           orphanSessions() + busyTerminalSessions();
}

ProjectActivity ProjectWorkspace::projectActivity() const {
    const SessionList active = activeSessions();
    // Precedence is needs-input, then failed, then running, then idle; one failed run beside one
    // running run gives failed.
    if (std::any_of(active.begin(), active.end(),
                    [](const auto& run) { return run->isWaitingForInput(); }))
        return ProjectActivity::needsInput;
    if (!failedSessions().isEmpty())
        return ProjectActivity::failed;
    if (!active.isEmpty())
        return ProjectActivity::running;
    return ProjectActivity::idle;
}

// -- Closing --------------------------------------------------------------------------------

void ProjectWorkspace::shutDown() {
    PLOVERKIT_ASSERT_MAIN_THREAD();
    // Set first, so the changes queued by the kills below announce nothing; closeTerminal() still
    // emits changed() once directly.
    isShutDown_ = true;
    for (const auto& [name, run] : sessions_)
        run->forceKill();
    closeTerminal();
    for (auto& [name, observer] : sessionObservers_)
        disconnect(observer);
    sessionObservers_.clear();
    // Stopping the timer keeps a pending reload from running after the watcher is gone, which also
    // makes isWatching() false.
    reloadTimer_.stop();
    watcher_.reset();
}

} // namespace ploverkit
