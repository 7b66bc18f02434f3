/*
 * The script sidebar: a header, one of three bodies (no scripts, a scrolling list of scripts and
 * section headings, or an all-hidden placeholder) and a drawer for hidden scripts. It holds the
 * ProjectWorkspace weakly and redraws everything in refresh, which runs on each workspace changed
 * signal; refresh works out the visible rows, picks the body, fills the drawer and updates the
 * focus rings. The list gets keyed entries with their heights and calls makeEntry and updateEntry
 * by index into rows_, which is kept in step with keys_. Keyboard handling acts on a cursor row
 * (the selected script, else the first script): arrows move the selection, activation keys run or
 * stop it, and the menu key opens its menu.
 */
#include "Ploverkit/interface/sidebar/ScriptSidebar.h"

#include "Ploverkit/interface/shared/KeyboardActivation.h"
#include "Ploverkit/interface/shared/KeyboardMenus.h"
#include "Ploverkit/interface/sidebar/AllScriptsHiddenView.h"
#include "Ploverkit/interface/sidebar/DrawerAnimation.h"
#include "Ploverkit/interface/sidebar/HiddenScriptsDrawer.h"
#include "Ploverkit/interface/sidebar/NoScriptsView.h"
#include "Ploverkit/interface/sidebar/ScriptListContent.h"
#include "Ploverkit/interface/sidebar/ScriptRow.h"
#include "Ploverkit/interface/sidebar/ScriptSidebarHeader.h"
#include "Ploverkit/interface/sidebar/SidebarRows.h"
#include "Ploverkit/interface/sidebar/SidebarScrollArea.h"
#include "Ploverkit/interface/sidebar/SidebarStyle.h"
#include "Ploverkit/interface/style/ElidedLabel.h"
#include "Ploverkit/model/ProjectWorkspace.h"
#include "Ploverkit/projects/IsolatedText.h"
#include "Ploverkit/runs/session/ScriptRunSession.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ploverkit {

using namespace sidebarstyle;

namespace {

// A heading's room above and below its title.
constexpr int kHeadingTop = 20;
constexpr int kHeadingBottom = 5;

// Runs `operation` on the workspace while it still exists.
template <typename Operation>
void withWorkspace(const std::weak_ptr<ProjectWorkspace>& weak, Operation operation) {
    // Once the workspace is gone the lock yields null and the operation does nothing.
    if (const auto workspace = weak.lock())
        operation(*workspace);
}

// Selects the script `name` and shows its output rather than the project's terminal.
void selectIn(const std::weak_ptr<ProjectWorkspace>& weak, const QString& name) {
    withWorkspace(weak, [&](ProjectWorkspace& workspace) {
        workspace.setSelectedScriptID(name);
        workspace.setTerminalVisible(false);
    });
}

// Scans all of the project's scripts, headings included, and returns a copy of the first with that
// name.
std::optional<ProjectScript> scriptNamed(const ProjectWorkspace& workspace, const QString& name) {
    for (const ProjectScript& script : workspace.project().scripts)
        if (script.name == name)
            return script;
    return std::nullopt;
}

} // namespace

ScriptSidebar::ScriptSidebar(std::shared_ptr<ProjectWorkspace> workspace, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("scriptSidebar"));
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    // Like a list, a click on a row (or Tab) gives it the keyboard.
    setFocusPolicy(Qt::StrongFocus);

    // The header's button hides every script.
    header_ = new ScriptSidebarHeader(
        [this] { withWorkspace(workspace_, [](ProjectWorkspace& ws) { ws.hideAllScripts(); }); });
    noScripts_ = new NoScriptsView;
    list_ = makeSidebarScrollArea();
    list_->setObjectName(QStringLiteral("scriptList"));
    // Both factories index into rows_, so rows_ must hold the new rows before the entries are set
    // or updated.
    listContent_ = new ScriptListContent(
        *list_, [this](qsizetype index) { return makeEntry(rows_[index]); },
        [this](QWidget& entry, qsizetype index) { updateEntry(entry, index); });
    list_->setWidget(listContent_);
    // The placeholder's button collapses the drawer and shows every script again.
    allHidden_ = new AllScriptsHiddenView([this] { revealAllScripts(); });
    drawer_ = new HiddenScriptsDrawer({
        .setExpanded = [this](bool expanded) { setHiddenExpanded(expanded); },
        .unhide = [this](const ProjectScript& script) { unhideScript(script.name); },
        .unhideAll =
            [this] {
                withWorkspace(workspace_, [](ProjectWorkspace& ws) { ws.showAllScripts(); });
            },
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header_);
    // The three bodies share the stretch; showBody makes exactly one of them visible.
    layout->addWidget(noScripts_, 1);
    layout->addWidget(list_, 1);
    layout->addWidget(allHidden_, 1);
    layout->addWidget(drawer_);

    // Makes the first connection and does the first refresh.
    setWorkspace(std::move(workspace));
}

ScriptSidebar::~ScriptSidebar() {
    disconnect(observer_);
}

void ScriptSidebar::setWorkspace(std::shared_ptr<ProjectWorkspace> workspace) {
    // The old workspace is disconnected first, so it can no longer refresh this sidebar.
    disconnect(observer_);
    // A null workspace has an empty folder.
    const QString folder = workspace ? workspace->folderURL() : QString();
    if (folder != folderURL_) {
        // Another project: the drawer's expansion and the header's hover start afresh.
        isHiddenExpanded_ = false;
        header_->resetHover();
        folderURL_ = folder;
    }
    // The weak pointer locks to null once the old workspace is gone, so any live new one counts as
    // different. Clearing keys_ makes the next refreshList rebuild every entry: without it, two
    // projects that both give the key "s:0:build" would keep a row whose actions still target the
    // old workspace.
    if (workspace != workspace_.lock()) {
        // The rows' actions are bound to the workspace they were made for.
        rows_.clear();
        keys_.clear();
        listContent_->setEntries({});
    }
    workspace_ = workspace;
    if (workspace)
        observer_ =
            connect(workspace.get(), &ProjectWorkspace::changed, this, &ScriptSidebar::refresh);
    refresh();
}

bool ScriptSidebar::isHeaderHovered() const {
    return header_->isHovered();
}

void ScriptSidebar::setHiddenExpanded(bool expanded) {
    // Refreshes only on an actual change.
    if (expanded == isHiddenExpanded_)
        return;
    isHiddenExpanded_ = expanded;
    refresh();
}

void ScriptSidebar::selectScript(const QString& name) {
    selectIn(workspace_, name);
}

void ScriptSidebar::unhideScript(const QString& name) {
    // Heading names are ignored.
    if (ProjectScript::isSectionHeading(name))
        return;
    withWorkspace(workspace_, [&](ProjectWorkspace& workspace) {
        QSet<QString> hidden = workspace.hiddenScriptIDs();
        // When the name was not hidden nothing is set or saved.
        if (!hidden.remove(name))
            return;
        workspace.setHiddenScriptIDs(std::move(hidden));
        // The new set is stored, then saved.
        workspace.saveHiddenScripts();
    });
}

void ScriptSidebar::revealAllScripts() {
    // Inside the callback, the drawer is collapsed, every script is shown and the sidebar
    // refreshed, in that order.
    withDrawerAnimation([this] {
        isHiddenExpanded_ = false;
        withWorkspace(workspace_, [](ProjectWorkspace& workspace) { workspace.showAllScripts(); });
        refresh();
    });
}

QList<QWidget*> ScriptSidebar::listEntries() const {
    return listContent_->widgets();
}

ScriptRow* ScriptSidebar::row(const QString& name) const {
    // Builds the key of a script's first occurrence only, so headings and repeated names are out
    // of reach here.
    return qobject_cast<ScriptRow*>(listContent_->widget(QStringLiteral("s:0:") + name));
}

void ScriptSidebar::refresh() {
    const auto workspace = workspace_.lock();
    // Without a workspace: an empty list, a zero count in the header, the no-scripts body and no
    // drawer.
    if (!workspace) {
        refreshList({});
        header_->setState(0, false);
        showBody(Body::noScripts);
        drawer_->hide();
        return;
    }
    const QList<ProjectScript> rows = visibleSidebarRows(*workspace);
    const bool hasVisibleScripts = workspace->hasVisibleScripts();
    header_->setState(visibleScriptCount(rows), hasVisibleScripts);
    refreshList(rows);

    bool hasRunnableScript = false;
    // A project whose scripts are all headings has no runnable script.
    for (const ProjectScript& script : workspace->project().scripts)
        hasRunnableScript = hasRunnableScript || !script.isSectionHeading();
    // Scripts that are all headings leave nothing to show or to hide: no scripts, then.
    if (!hasRunnableScript)
        showBody(Body::noScripts);
    else if (hasVisibleScripts)
        showBody(Body::scriptList);
    else
        showBody(Body::allHidden);

    const QList<ProjectScript> hidden = workspace->hiddenScripts();
    if (hidden.isEmpty()) {
        drawer_->hide();
    } else {
        // While every script is hidden the placeholder offers Show All, not the drawer.
        drawer_->setState(hidden, isHiddenExpanded_, hasVisibleScripts);
        drawer_->show();
    }
    // Runs last, once the list holds the new entries.
    refreshFocusRing();
}

void ScriptSidebar::showBody(Body body) {
    body_ = body;
    // Only a list of scripts has something for the keys to act on.
    setFocusPolicy(body == Body::scriptList ? Qt::StrongFocus : Qt::NoFocus);
    noScripts_->setVisible(body == Body::noScripts);
    list_->setVisible(body == Body::scriptList);
    allHidden_->setVisible(body == Body::allHidden);
}

void ScriptSidebar::refreshList(const QList<ProjectScript>& rows) {
    // Computed once from font metrics: a heading is its title's line height plus 20 above and 5
    // below, the same margins makeEntry lays out.
    static const int headingHeight =
        QFontMetrics(textFont(9, QFont::Bold, 1.2)).height() + kHeadingTop + kHeadingBottom;
    QList<ScriptListContent::Entry> entries;
    QStringList keys;
    QHash<QString, int> repeats;
    for (const ProjectScript& script : rows) {
        // A name package.json repeats gets a row per repeat, told apart by its count.
        const bool heading = script.isSectionHeading();
        const QString kind = heading ? QStringLiteral("h:") : QStringLiteral("s:");
        // For example, rows "build", "test", "build" give keys s:0:build, s:0:test and s:1:build;
        // a heading also named "build" would be h:0:build, counted separately.
        const int repeat = repeats[kind + script.name]++;
        const QString key = kind + QString::number(repeat) + u':' + script.name;
        keys.append(key);
        entries.append({key, heading ? headingHeight : ScriptRow::kHeight});
    }
    // Replaced before either branch, so makeEntry and updateEntry read the new rows.
    rows_ = rows;
    // List equality also compares order, so any reordering takes the rebuild path.
    if (keys == keys_) {
        // The same entries in the same order: only the built ones need their state.
        for (qsizetype index = 0; index < keys.size(); ++index)
            if (QWidget* entry = listContent_->widget(keys[index]))
                updateEntry(*entry, index);
        return;
    }
    keys_ = std::move(keys);
    // Hands over new entries, which rebuilds the list.
    listContent_->setEntries(std::move(entries));
}

void ScriptSidebar::updateEntry(QWidget& entry, qsizetype index) const {
    // Headings are not ScriptRows, and nothing is done for them or without a workspace.
    auto* row = qobject_cast<ScriptRow*>(&entry);
    const auto workspace = workspace_.lock();
    if (!row || !workspace)
        return;
    const ProjectScript& script = rows_[index];
    // The session may be null, and selection compares the optional selected ID with this row's
    // name.
    row->setState(script, workspace->session(script.name),
                  workspace->selectedScriptID() == script.name, canRunScripts(*workspace));
    row->setShowsFocusRing(hasFocus() && index == cursorIndex());
}

QWidget* ScriptSidebar::makeEntry(const ProjectScript& script) {
    // Headings are built here in full; they hold no workspace state, so updateEntry leaves them
    // alone.
    if (script.isSectionHeading()) {
        auto* heading = new QWidget;
        heading->setObjectName(QStringLiteral("sectionHeading"));
        heading->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        auto* layout = new QHBoxLayout(heading);
        layout->setContentsMargins(12, kHeadingTop, 12, kHeadingBottom);
        auto* title = makeRowNameLabel(textFont(9, QFont::Bold, 1.2), textTertiary());
        title->setObjectName(QStringLiteral("sectionHeadingTitle"));
        title->setText(isolatedText(sidebarHeadingTitle(script.name)));
        layout->addWidget(title);
        heading->setAccessibleName(title->text());
        return heading;
    }
    const QString name = script.name;
    // The actions capture a weak copy and the name, not this sidebar.
    const std::weak_ptr<ProjectWorkspace> weak = workspace_;
    ScriptRowActions actions{
        // A row's menu holds copies of these and may outlive the sidebar: none holds it.
        .select = [weak, name] { selectIn(weak, name); },
        .toggle =
            [weak, name] {
                withWorkspace(weak, [&](ProjectWorkspace& workspace) {
                    // A menu opened on the row may outlive it: a run whose script has left
                    // package.json can still be stopped, but nothing starts a script that
                    // is gone.
                    const auto found = scriptNamed(workspace, name);
                    const auto run = workspace.session(name);
                    // For example, a script that has left package.json but still has an active run
                    // is toggled as ProjectScript{name, {}}, which stops it; one gone with no
                    // active run is left alone.
                    if (found || (run && run->status().isActive()))
                        workspace.toggleScript(found.value_or(ProjectScript{name, {}}));
                });
            },
        .clear =
            [weak, name] {
                withWorkspace(weak,
                              [&](ProjectWorkspace& workspace) { workspace.clearSession(name); });
            },
        .hide =
            [weak, name] {
                withWorkspace(weak,
                              [&](ProjectWorkspace& workspace) { workspace.hideScript(name); });
            },
        .reorder =
            [weak, name](const QString& dragged) {
                withWorkspace(weak, [&](ProjectWorkspace& workspace) {
                    // The dragged script moves to the place of this row's script.
                    workspace.moveScript(dragged, name);
                });
            },
    };
    return new ScriptRow(std::move(actions));
}

void ScriptSidebar::keyPressEvent(QKeyEvent* event) {
    // The keypad modifier is dropped, so the keypad's arrow keys count as plain arrows.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    // Only unmodified arrows move the selection.
    if (modifiers == Qt::NoModifier && (key == Qt::Key_Up || key == Qt::Key_Down)) {
        moveSelection(key == Qt::Key_Up ? -1 : 1);
        event->accept();
        return;
    }
    if (isActivationKey(*event)) {
        event->accept();
        // Accepted even when there is no cursor row; cursorRow also scrolls that row into view.
        if (ScriptRow* row = cursorRow())
            row->runOrStop();
        return;
    }
    // Other keys go to the base class.
    QWidget::keyPressEvent(event);
}

void ScriptSidebar::contextMenuEvent(QContextMenuEvent* event) {
    // A right click lands on a row, which opens its own menu; the keys open the cursor row's.
    if (event->reason() != QContextMenuEvent::Keyboard) {
        event->ignore();
        return;
    }
    event->accept();
    if (ScriptRow* row = cursorRow())
        row->openContextMenu(menuPointBelow(*row, 8), true);
}

void ScriptSidebar::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // Come by the keys, the row they act on is brought into view; a click on a row must not
    // scroll the list under the pointer.
    const Qt::FocusReason reason = event->reason();
    // cursorRow is called only to scroll the cursor row into view; its result is discarded.
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
        reason == Qt::ShortcutFocusReason)
        cursorRow();
    refreshFocusRing();
}

void ScriptSidebar::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    refreshFocusRing();
}

qsizetype ScriptSidebar::cursorIndex() const {
    const auto workspace = workspace_.lock();
    // -1 when there is no workspace or the list is not the body shown.
    if (!workspace || body_ != Body::scriptList)
        return -1;
    const std::optional<QString> selected = workspace->selectedScriptID();
    qsizetype first = -1;
    // For example, rows [heading, a, b] with b selected give 2; with nothing matching selected
    // they give 1, the first script; all headings give -1.
    for (qsizetype index = 0; index < rows_.size(); ++index) {
        if (rows_[index].isSectionHeading())
            continue;
        if (selected && rows_[index].name == *selected)
            return index;
        if (first < 0)
            first = index;
    }
    return first;
}

ScriptRow* ScriptSidebar::cursorRow() {
    const qsizetype index = cursorIndex();
    if (index < 0)
        return nullptr;
    // The entry is brought into view before its widget is looked up.
    listContent_->ensureEntryVisible(index);
    return qobject_cast<ScriptRow*>(listContent_->widget(keys_.value(index)));
}

void ScriptSidebar::refreshFocusRing() {
    // Without focus every row is told to hide its ring.
    const qsizetype cursor = hasFocus() ? cursorIndex() : -1;
    for (qsizetype index = 0; index < keys_.size(); ++index)
        if (auto* row = qobject_cast<ScriptRow*>(listContent_->widget(keys_[index])))
            row->setShowsFocusRing(index == cursor);
}

void ScriptSidebar::moveSelection(int step) {
    const auto workspace = workspace_.lock();
    if (!workspace || body_ != Body::scriptList)
        return;
    const qsizetype count = rows_.size();
    const std::optional<QString> selected = workspace->selectedScriptID();
    qsizetype from = -1;
    // from stays -1 when nothing is selected or the selected script has no row.
    for (qsizetype index = 0; selected && index < count && from < 0; ++index)
        if (!rows_[index].isSectionHeading() && rows_[index].name == *selected)
            from = index;
    // With no selected row, Down starts at the top and Up at the bottom.
    qsizetype index = from >= 0 ? from + step : (step > 0 ? 0 : count - 1);
    // The walk stops at either end without wrapping.
    for (; index >= 0 && index < count; index += step) {
        const ProjectScript& script = rows_[index];
        // Headings are skipped, and so are repeats of the selected name, which would leave the
        // selection where it is.
        if (script.isSectionHeading() || (selected && script.name == *selected))
            continue;
        listContent_->ensureEntryVisible(index);
        selectScript(script.name);
        return;
    }
}

void ScriptSidebar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The whole rect is filled with the sidebar background before the children paint.
    painter.fillRect(rect(), sidebarBackground());
}

} // namespace ploverkit
