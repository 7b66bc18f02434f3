/*
 * Keeps the Window menu's previous and next tab commands, and a numbered list of open projects
 * above a fixed divider, in step with the model. refresh enables the two stepping commands only
 * when there are two or more workspaces. It then works out the wanted list of folder and title
 * pairs and rebuilds the numbered actions only when that list differs from the one shown. Last, it
 * checks each item whose stored folder equals the active workspace ID.
 */
#include "Ploverkit/interface/menus/WindowMenu.h"

#include "Ploverkit/interface/shared/MenuTitles.h"
#include "Ploverkit/interface/shared/ProjectNaming.h"
#include "Ploverkit/model/AppModel.h"
#include "Ploverkit/projects/IsolatedText.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>

namespace ploverkit {

WindowMenu::WindowMenu(QMenuBar& bar, AppModel& model)
    : QObject(&bar)
    , model_(model) {
    menu_ = bar.addMenu(QStringLiteral("&Window"));
    menu_->setObjectName(QStringLiteral("windowMenu"));

    previous_ = menu_->addAction(QStringLiteral("Show Previous Tab"));
    previous_->setObjectName(QStringLiteral("showPreviousTabAction"));
    previous_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab));
    connect(previous_, &QAction::triggered, this, [this] { model_.selectAdjacentWorkspace(-1); });
    next_ = menu_->addAction(QStringLiteral("Show Next Tab"));
    next_->setObjectName(QStringLiteral("showNextTabAction"));
    next_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab));
    connect(next_, &QAction::triggered, this, [this] { model_.selectAdjacentWorkspace(+1); });
    // The numbered items are inserted before this divider, so they sit between the stepping
    // commands and it.
    tabsEnd_ = menu_->addSeparator();

    refresh();
}

QList<WindowMenu::TabItem> WindowMenu::currentTabItems() const {
    QList<TabItem> items;
    const WorkspaceList& workspaces = model_.workspaces();
    // With one project or none, no numbered items are listed, which matches the disabled stepping
    // commands.
    if (workspaces.size() < 2)
        return items;
    for (const auto& workspace : workspaces) {
        // The list stops at nine: with 12 workspaces only the first 9 get items, which keeps the
        // shortcuts within Ctrl+1 to Ctrl+9.
        if (items.size() == kNumberedTabLimit)
            break;
        // The workspace's folder URL is the item's key, and it is what the active workspace ID is
        // compared with.
        items.append({workspace->folderURL(), projectDisplayName(workspace->project().folderURL)});
    }
    return items;
}

void WindowMenu::refresh() {
    const bool severalTabs = model_.workspaces().size() >= 2;
    previous_->setEnabled(severalTabs);
    next_->setEnabled(severalTabs);

    const QList<TabItem> items = currentTabItems();
    // Comparing folders and titles means the actions are not recreated when only the active tab
    // changes.
    if (items != shownTabItems_)
        rebuildTabItems(items);
    const std::optional<QString>& active = model_.activeWorkspaceID();
    for (QAction* item : tabActions_)
        item->setChecked(active && item->data().toString() == *active);
}

void WindowMenu::rebuildTabItems(const QList<TabItem>& items) {
    shownTabItems_ = items;
    // The old items may be the sender of the signal being handled: delete them later.
    for (QAction* old : tabActions_) {
        menu_->removeAction(old);
        old->deleteLater();
    }
    tabActions_.clear();
    if (items.isEmpty())
        return;

    // A leading separator sets the numbered items apart from the stepping commands; it is kept in
    // tabActions_ so that the next rebuild removes it with them.
    tabActions_.append(new QAction(menu_));
    tabActions_.back()->setSeparator(true);
    // One of several: the active project carries a radio mark, the rest none.
    auto* group = menu_->findChild<QActionGroup*>(QStringLiteral("tabItemGroup"));
    // The group is created on the first rebuild and found again by its object name on later ones.
    if (!group) {
        group = new QActionGroup(menu_);
        group->setObjectName(QStringLiteral("tabItemGroup"));
        // ExclusiveOptional allows no item to be checked, as when the active workspace is not
        // among the first nine.
        group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    }
    for (int i = 0; i < items.size(); ++i) {
        const QString folder = items[i].folder;
        auto* item = new QAction(literalMenuTitle(isolatedText(items[i].title)), menu_);
        item->setObjectName(QStringLiteral("tabItem%1").arg(i + 1));
        item->setData(folder);
        item->setCheckable(true);
        group->addAction(item);
        // Qt::Key_1 to Qt::Key_9 are consecutive, so index 0 gets Ctrl+1 and index 8 gets Ctrl+9.
        item->setShortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_1 + i)));
        // The folder is captured by value, so the handler does not depend on the items list that
        // was passed in.
        connect(item, &QAction::triggered, this, [this, folder, item] {
            if (model_.activeWorkspaceID() != folder)
                model_.setActiveWorkspaceID(folder);
            // Choosing the marked item changes nothing, the mark included.
            item->setChecked(model_.activeWorkspaceID() == folder);
        });
        tabActions_.append(item);
    }
    // All new actions, separator first, go just before tabsEnd_.
    menu_->insertActions(tabsEnd_, tabActions_);
}

} // namespace ploverkit
