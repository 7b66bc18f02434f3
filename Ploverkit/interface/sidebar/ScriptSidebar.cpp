#include "Ploverkit/interface/sidebar/ScriptSidebar.h"

#include "Ploverkit/interface/sidebar/AllScriptsHiddenView.h"
#include "Ploverkit/interface/sidebar/DrawerAnimation.h"
#include "Ploverkit/interface/sidebar/ElidedTextLabel.h"
#include "Ploverkit/interface/sidebar/HiddenScriptsDrawer.h"
#include "Ploverkit/interface/sidebar/NoScriptsView.h"
#include "Ploverkit/interface/sidebar/ScriptRow.h"
#include "Ploverkit/interface/sidebar/ScriptSidebarHeader.h"
#include "Ploverkit/interface/sidebar/SidebarRows.h"
#include "Ploverkit/interface/sidebar/SidebarScrollArea.h"
#include "Ploverkit/interface/sidebar/SidebarStyle.h"
#include "Ploverkit/model/ProjectWorkspace.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ploverkit {

using namespace sidebarstyle;

namespace {

// Runs `operation` on the workspace while it still exists.
template <typename Operation>
void withWorkspace(const std::weak_ptr<ProjectWorkspace>& weak, Operation operation) {
    if (const auto workspace = weak.lock())
        operation(*workspace);
}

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

    header_ = new ScriptSidebarHeader(
        [this] { withWorkspace(workspace_, [](ProjectWorkspace& ws) { ws.hideAllScripts(); }); });
    noScripts_ = new NoScriptsView;
    list_ = makeSidebarScrollArea();
    list_->setObjectName(QStringLiteral("scriptList"));
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("scriptListContent"));
    listLayout_ = new QVBoxLayout(content);
    listLayout_->setContentsMargins(8, 0, 8, 12);
    listLayout_->setSpacing(3);
    listLayout_->addStretch(1);
    list_->setWidget(content);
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
    layout->addWidget(noScripts_, 1);
    layout->addWidget(list_, 1);
    layout->addWidget(allHidden_, 1);
    layout->addWidget(drawer_);

    setWorkspace(std::move(workspace));
}

ScriptSidebar::~ScriptSidebar() {
    disconnect(observer_);
}

void ScriptSidebar::setWorkspace(std::shared_ptr<ProjectWorkspace> workspace) {
    disconnect(observer_);
    const QString folder = workspace ? workspace->folderURL() : QString();
    if (folder != folderURL_) {
        // Another project: the drawer's expansion and the header's hover start afresh.
        isHiddenExpanded_ = false;
        header_->resetHover();
        folderURL_ = folder;
    }
    if (workspace != workspace_.lock()) {
        // The rows' actions are bound to the workspace they were made for.
        for (QWidget* entry : std::as_const(entries_)) {
            entry->hide();
            listLayout_->removeWidget(entry);
            entry->deleteLater();
        }
        entries_.clear();
        entryOrder_.clear();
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
    if (expanded == isHiddenExpanded_)
        return;
    isHiddenExpanded_ = expanded;
    refresh();
}

void ScriptSidebar::selectScript(const QString& name) {
    withWorkspace(workspace_, [&](ProjectWorkspace& workspace) {
        workspace.setSelectedScriptID(name);
        workspace.setTerminalVisible(false);
    });
}

void ScriptSidebar::unhideScript(const QString& name) {
    if (ProjectScript::isSectionHeading(name))
        return;
    withWorkspace(workspace_, [&](ProjectWorkspace& workspace) {
        QSet<QString> hidden = workspace.hiddenScriptIDs();
        if (!hidden.remove(name))
            return;
        workspace.setHiddenScriptIDs(std::move(hidden));
        workspace.saveHiddenScripts();
    });
}

void ScriptSidebar::revealAllScripts() {
    withDrawerAnimation([this] {
        isHiddenExpanded_ = false;
        withWorkspace(workspace_, [](ProjectWorkspace& workspace) { workspace.showAllScripts(); });
        refresh();
    });
}

QList<QWidget*> ScriptSidebar::listEntries() const {
    QList<QWidget*> shown;
    for (const QString& key : entryOrder_)
        shown.append(entries_.value(key));
    return shown;
}

ScriptRow* ScriptSidebar::row(const QString& name) const {
    return qobject_cast<ScriptRow*>(entries_.value(QStringLiteral("s:0:") + name));
}

void ScriptSidebar::refresh() {
    const auto workspace = workspace_.lock();
    if (!workspace) {
        refreshList(nullptr, {});
        header_->setState(0, false);
        showBody(Body::noScripts);
        drawer_->hide();
        return;
    }
    const QList<ProjectScript> rows = visibleSidebarRows(*workspace);
    const bool hasVisibleScripts = workspace->hasVisibleScripts();
    header_->setState(visibleScriptCount(rows), hasVisibleScripts);
    refreshList(workspace.get(), rows);

    bool hasRunnableScript = false;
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
}

void ScriptSidebar::showBody(Body body) {
    body_ = body;
    noScripts_->setVisible(body == Body::noScripts);
    list_->setVisible(body == Body::scriptList);
    allHidden_->setVisible(body == Body::allHidden);
}

void ScriptSidebar::refreshList(const ProjectWorkspace* workspace,
                                const QList<ProjectScript>& rows) {
    QHash<QString, QWidget*> kept;
    QStringList order;
    QHash<QString, int> repeats;
    const bool canRun = workspace && canRunScripts(*workspace);
    for (const ProjectScript& script : rows) {
        // A name package.json repeats gets a row per repeat, told apart by its count.
        const bool heading = script.isSectionHeading();
        const QString base = (heading ? QStringLiteral("h:") : QStringLiteral("s:"));
        const int repeat = repeats[base + script.name]++;
        const QString key = base + QString::number(repeat) + u':' + script.name;
        QWidget* entry = entries_.take(key);
        if (!entry)
            entry = makeEntry(script);
        if (auto* scriptRow = qobject_cast<ScriptRow*>(entry)) {
            scriptRow->setState(script, workspace->session(script.name),
                                workspace->selectedScriptID() == script.name, canRun);
        }
        kept.insert(key, entry);
        order.append(key);
    }
    // Entries that went away may be the one whose click got here: they go on a later turn.
    for (QWidget* gone : std::as_const(entries_)) {
        gone->hide();
        listLayout_->removeWidget(gone);
        gone->deleteLater();
    }
    entries_ = std::move(kept);
    if (order != entryOrder_) {
        // Laid out again only when the entries or their order changed, not on every status.
        for (const QString& key : std::as_const(order))
            listLayout_->removeWidget(entries_.value(key));
        for (qsizetype index = 0; index < order.size(); ++index)
            listLayout_->insertWidget(int(index), entries_.value(order[index]));
        entryOrder_ = std::move(order);
    }
}

QWidget* ScriptSidebar::makeEntry(const ProjectScript& script) {
    if (script.isSectionHeading()) {
        auto* heading = new QWidget;
        heading->setObjectName(QStringLiteral("sectionHeading"));
        heading->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        auto* layout = new QHBoxLayout(heading);
        layout->setContentsMargins(12, 20, 12, 5);
        auto* title = new ElidedTextLabel(textFont(9, QFont::Bold, 1.2), textTertiary());
        title->setObjectName(QStringLiteral("sectionHeadingTitle"));
        title->setText(sidebarHeadingTitle(script.name));
        layout->addWidget(title);
        heading->setAccessibleName(title->text());
        return heading;
    }
    const QString name = script.name;
    const std::weak_ptr<ProjectWorkspace> weak = workspace_;
    ScriptRowActions actions{
        .select = [this, name] { selectScript(name); },
        .toggle =
            [weak, name] {
                withWorkspace(weak, [&](ProjectWorkspace& workspace) {
                    if (const auto found = scriptNamed(workspace, name))
                        workspace.toggleScript(*found);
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
                    workspace.moveScript(dragged, name);
                });
            },
    };
    return new ScriptRow(std::move(actions));
}

void ScriptSidebar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), sidebarBackground());
}

} // namespace ploverkit
