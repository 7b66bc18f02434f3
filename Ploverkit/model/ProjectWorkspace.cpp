/*
 * Keeps one loaded project folder's state for the interface: its scripts, the selection, hidden
 * scripts, the custom order, the banner message and the run sessions. open() standardizes the
 * path, loads the project, builds the workspace and then starts the folder watcher. Each change
 * the watcher reports restarts a single-shot timer, whose timeout reloads the project. Hidden
 * names, order and the package manager choice live in per-folder entries of the preferences
 * dictionaries, keyed by the standardized path. Setters and actions end by emitting changed();
 * setters do so only when the value differs.
 */
#include "Ploverkit/model/ProjectWorkspace.h"

#include "Ploverkit/base/MainThread.h"
#include "Ploverkit/model/AgentsFile.h"
#include "Ploverkit/model/PreferencesStore.h"
#include "Ploverkit/model/QtFolderPaths.h"
#include "Ploverkit/projects/ProjectDirectoryWatcher.h"
#include "Ploverkit/runs/session/ScriptRunSession.h"

#include <algorithm>

namespace ploverkit {
namespace {

// Names sorted by Unicode scalar values, which is the order of their UTF-8 bytes.
QStringList sortedByCodePoint(const QSet<QString>& names) {
    // QString compares UTF-16 units, where a character above U+FFFF (a surrogate pair) sorts
    // before U+E000 to U+FFFF. Comparing the UTF-8 bytes puts it after them, as its code point
    // does.
    QStringList sorted(names.begin(), names.end());
    std::sort(sorted.begin(), sorted.end(),
              [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
    return sorted;
}

QStringList namesOf(const QList<ProjectScript>& scripts) {
    QStringList names;
    names.reserve(scripts.size());
    for (const ProjectScript& script : scripts)
        names.append(script.name);
    return names;
}

} // namespace

WorkspaceOpenResult ProjectWorkspace::open(const QString& folder, ToolResolver resolver,
                                           PreferencesStore& preferences) {
    // Standardizing first makes every spelling of the same folder share one set of preference
    // entries.
    const QString standardized = standardizedFolderPath(folder);
    ProjectLoadResult loaded = ProjectLoader().load(standardized);
    if (!loaded)
        return unexpected(std::move(loaded).error());
    auto workspace = std::make_shared<ProjectWorkspace>(
        Token{}, standardized, std::move(loaded).value(), std::move(resolver), preferences);
    // Watching starts only after the shared object exists, so the watcher's callback, which
    // captures `this`, never sees a workspace that is still being built.
    workspace->startWatching();
    return workspace;
}

ProjectWorkspace::ProjectWorkspace(Token, QString folder, PackageProject project,
                                   ToolResolver resolver, PreferencesStore& preferences)
    : folderURL_(std::move(folder))
    , project_(std::move(project))
    , resolver_(std::move(resolver))
    , preferences_(preferences) {
    // A missing entry, or one that is not a list of texts, leaves no script hidden.
    const auto hidden =
        preferences_.stringListEntry(preferenceKeys::hiddenScriptsByProject, folderURL_);
    if (hidden)
        hiddenScriptIDs_ = QSet<QString>(hidden->begin(), hidden->end());
    customScriptOrderIDs_ =
        preferences_.stringListEntry(preferenceKeys::scriptOrderByProject, folderURL_)
            .value_or(QStringList{});
    // The selection depends on both the order and the hidden set, so it must come after both are
    // read.
    selectedScriptID_ = firstVisibleScriptID();
    // Runs before any change could be shown; it sets the banner from the package manager warning
    // unless a manager was chosen by hand.
    applyManagerWarning();

    // A single-shot timer that is restarted on each report merges a burst of file changes into one
    // reload, reloadDelay_ after the last change.
    reloadTimer_.setSingleShot(true);
    reloadTimer_.setTimerType(Qt::PreciseTimer);
    connect(&reloadTimer_, &QTimer::timeout, this, &ProjectWorkspace::reloadProject);
}

ProjectWorkspace::~ProjectWorkspace() {
    // Runs may outlive the workspace (an agent can hold one); they must not call back.
    for (auto& [name, connection] : sessionObservers_)
        disconnect(connection);
    disconnect(terminalObserver_);
}

void ProjectWorkspace::startWatching() {
    // The watcher reports on the main thread and is owned here, so the callback cannot
    // outlive the workspace.
    watcher_ = std::make_unique<ProjectDirectoryWatcher>(folderURL_, [this] { scheduleReload(); });
}

// -- Published state --------------------------------------------------------------------

void ProjectWorkspace::setSelectedScriptID(std::optional<QString> name) {
    PLOVERKIT_ASSERT_MAIN_THREAD();
    if (selectedScriptID_ == name)
        return;
    selectedScriptID_ = std::move(name);
    Q_EMIT changed();
}

std::shared_ptr<ScriptRunSession> ProjectWorkspace::session(const QString& name) const {
    const auto found = sessions_.find(name);
    return found == sessions_.end() ? nullptr : found->second;
}

void ProjectWorkspace::setErrorMessage(std::optional<QString> message) {
    PLOVERKIT_ASSERT_MAIN_THREAD();
    if (errorMessage_ == message)
        return;
    errorMessage_ = std::move(message);
    Q_EMIT changed();
}

void ProjectWorkspace::setHiddenScriptIDs(QSet<QString> names) {
    PLOVERKIT_ASSERT_MAIN_THREAD();
    if (hiddenScriptIDs_ == names)
        return;
    hiddenScriptIDs_ = std::move(names);
    Q_EMIT changed();
}

void ProjectWorkspace::setTerminalVisible(bool visible) {
    PLOVERKIT_ASSERT_MAIN_THREAD();
    if (isTerminalVisible_ == visible)
        return;
    isTerminalVisible_ = visible;
    Q_EMIT changed();
}

// -- Queries ------------------------------------------------------------------------------

std::optional<ProjectScript> ProjectWorkspace::selectedScript() const {
    if (!selectedScriptID_)
        return std::nullopt;
    for (const ProjectScript& script : project_.scripts) {
        if (script.name == *selectedScriptID_)
            return script;
    }
    return std::nullopt;
}

std::shared_ptr<ScriptRunSession> ProjectWorkspace::selectedSession() const {
    return selectedScriptID_ ? session(*selectedScriptID_) : nullptr;
}

QList<ProjectScript> ProjectWorkspace::displayOrder() const {
    return orderedScripts(customScriptOrderIDs_, project_.scripts);
}

// Walks the display order, so the first visible script is the one shown first, skipping section
// headings and hidden names.
std::optional<QString> ProjectWorkspace::firstVisibleScriptID() const {
    for (const ProjectScript& script : displayOrder()) {
        if (!script.isSectionHeading() && !hiddenScriptIDs_.contains(script.name))
            return script.name;
    }
    return std::nullopt;
}

QList<ProjectScript> ProjectWorkspace::hiddenScripts() const {
    QList<ProjectScript> hidden;
    QSet<QString> listed;
    // A name can appear more than once in the scripts; `listed` keeps only its first appearance.
    for (const ProjectScript& script : displayOrder()) {
        if (!script.isSectionHeading() && hiddenScriptIDs_.contains(script.name) &&
            !listed.contains(script.name)) {
            listed.insert(script.name);
            hidden.append(script);
        }
    }
    return hidden;
}

bool ProjectWorkspace::hasVisibleScripts() const {
    return firstVisibleScriptID().has_value();
}

// When any override holds a non-text value, the whole dictionary reads as absent, and so does this
// folder's choice.
std::optional<PackageManager> ProjectWorkspace::managerOverride() const {
    const auto overrides = preferences_.stringDictionary(preferenceKeys::managerOverrides);
    if (!overrides)
        return std::nullopt;
    const auto entry = overrides->constFind(folderURL_);
    if (entry == overrides->constEnd())
        return std::nullopt;
    return packageManagerFromRawValue(*entry);
}

bool ProjectWorkspace::isScriptName(const QString& name) const {
    return std::any_of(project_.scripts.begin(), project_.scripts.end(),
                       [&](const ProjectScript& script) { return script.name == name; });
}

// -- Hiding -------------------------------------------------------------------------------

void ProjectWorkspace::hideScript(const QString& name) {
    PLOVERKIT_ASSERT_MAIN_THREAD();
    // Section headings cannot be hidden, because they never take part in the hidden set.
    if (ProjectScript::isSectionHeading(name))
        return;
    hiddenScriptIDs_.insert(name);
    saveHiddenScripts();
    // When the selected script is being hidden, the selection moves to the first one still
    // visible, or to none.
    if (selectedScriptID_ == name)
        selectedScriptID_ = firstVisibleScriptID();
    Q_EMIT changed();
}

// Fills the hidden set with every script name except headings, so the set stays correct whatever
// display order the folder has.
void ProjectWorkspace::hideAllScripts() {
    PLOVERKIT_ASSERT_MAIN_THREAD();
    if (!hasVisibleScripts())
        return;
    QSet<QString> names;
    for (const ProjectScript& script : project_.scripts) {
        if (!script.isSectionHeading())
            names.insert(script.name);
    }
    hiddenScriptIDs_ = std::move(names);
    saveHiddenScripts();
    selectedScriptID_.reset();
    Q_EMIT changed();
}

void ProjectWorkspace::showAllScripts() {
    PLOVERKIT_ASSERT_MAIN_THREAD();
    // Nothing to do unless some hidden name is still a script of the project. Names of scripts
    // that are gone do not count.
    if (hiddenScripts().isEmpty())
        return;
    hiddenScriptIDs_.clear();
    saveHiddenScripts();
    // An existing selection is kept. Otherwise the first non-heading script is chosen, since
    // nothing is hidden any more.
    if (!selectedScriptID_) {
        for (const ProjectScript& script : displayOrder()) {
            if (!script.isSectionHeading()) {
                selectedScriptID_ = script.name;
                break;
            }
        }
    }
    Q_EMIT changed();
}

// Sorted so the same set is always saved as the same list. An empty set removes this folder's
// entry.
void ProjectWorkspace::saveHiddenScripts() {
    preferences_.setDictionaryEntry(preferenceKeys::hiddenScriptsByProject, folderURL_,
                                    sortedByCodePoint(hiddenScriptIDs_));
}

// -- Order --------------------------------------------------------------------------------

void ProjectWorkspace::moveScript(const QString& name, const QString& target) {
    PLOVERKIT_ASSERT_MAIN_THREAD();
    if (!isScriptName(name) || !isScriptName(target))
        return;
    const QStringList current = namesOf(displayOrder());
    QStringList moved = moveScriptName(name, target, current);
    // Saves nothing when the move leaves the order as it was.
    if (moved == current)
        return;
    customScriptOrderIDs_ = std::move(moved);
    saveScriptOrder();
    Q_EMIT changed();
}

void ProjectWorkspace::resetScriptOrder() {
    PLOVERKIT_ASSERT_MAIN_THREAD();
    if (customScriptOrderIDs_.isEmpty())
        return;
    customScriptOrderIDs_.clear();
    // The cleared list is empty, so this removes the folder's entry from the order dictionary.
    saveScriptOrder();
    Q_EMIT changed();
}

void ProjectWorkspace::saveScriptOrder() {
    preferences_.setDictionaryEntry(preferenceKeys::scriptOrderByProject, folderURL_,
                                    customScriptOrderIDs_);
}

// -- Package manager and the banner ------------------------------------------------------

void ProjectWorkspace::setManagerOverride(std::optional<PackageManager> manager) {
    PLOVERKIT_ASSERT_MAIN_THREAD();
    // Passing no manager writes an empty text, which removes the folder's entry and returns to the
    // detected manager.
    preferences_.setDictionaryEntry(preferenceKeys::managerOverrides, folderURL_,
                                    manager ? rawValue(*manager) : QString());
    // Choosing by hand settles the question the warning asked, whatever the banner showed.
    errorMessage_ = manager ? std::nullopt : project_.managerWarning;
    projectFileProblem_ = errorMessage_;
    Q_EMIT changed();
}

// A new problem always replaces the banner. Clearing the problem clears the banner only when the
// banner still shows that same problem. For example, after updateAgentsFile put its own failure in
// the banner, a clean reload leaves that failure in place.
void ProjectWorkspace::setProjectFileProblem(std::optional<QString> message) {
    if (message)
        errorMessage_ = message;
    else if (errorMessage_ == projectFileProblem_)
        errorMessage_.reset();
    projectFileProblem_ = std::move(message);
}

void ProjectWorkspace::applyManagerWarning() {
    setProjectFileProblem(managerOverride() ? std::nullopt : project_.managerWarning);
}

void ProjectWorkspace::updateAgentsFile(const QString& commandLinePath) {
    PLOVERKIT_ASSERT_MAIN_THREAD();
    // A failure replaces the banner. Success leaves the banner as it was.
    if (const auto failure = writeAgentsSection(folderURL_, commandLinePath))
        errorMessage_ = agentsUpdateFailureMessage(*failure);
    Q_EMIT changed();
}

// -- Reloading ----------------------------------------------------------------------------

void ProjectWorkspace::scheduleReload() {
    if (isShutDown_)
        return;
    // start() on a running timer restarts it, so only the last report in a burst leads to a
    // reload.
    reloadTimer_.start(reloadDelay_);
}

void ProjectWorkspace::reloadProject() {
    PLOVERKIT_ASSERT_MAIN_THREAD();
    if (isShutDown_)
        return;
    ProjectLoadResult loaded = loader_.load(folderURL_);
    // The failure is also recorded as the project file problem, so the next good reload clears the
    // banner it set.
    if (!loaded) {
        // The last good script list stays on screen.
        errorMessage_ = loaded.error().description();
        projectFileProblem_ = errorMessage_;
        Q_EMIT changed();
        return;
    }
    project_ = std::move(loaded).value();
    // A script that has disappeared stays selected while it still has an active session, so its
    // run stays reachable.
    const bool keepsSelection = selectedScriptID_ && (isScriptName(*selectedScriptID_) ||
                                                      hasActiveSession(*selectedScriptID_));
    if (!keepsSelection)
        selectedScriptID_ = firstVisibleScriptID();
    // Runs after each good load, because the loaded warning and the stored override may both have
    // changed.
    applyManagerWarning();
    Q_EMIT changed();
}

} // namespace ploverkit
