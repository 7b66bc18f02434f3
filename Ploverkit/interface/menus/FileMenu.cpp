/*
 * Builds the File menu and keeps it in step with AppModel. Each item calls the model. refresh
 * reads the model's recent projects, close target and workspaces to set the item texts, visibility
 * and enabled states. The Open Recent submenu is rebuilt only when the recent list differs from
 * the one last shown, or when the submenu is empty.
 */
#include "Ploverkit/interface/menus/FileMenu.h"

#include "Ploverkit/interface/menus/OpenRecentMenu.h"
#include "Ploverkit/model/AppModel.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace ploverkit {

FileMenu::FileMenu(QMenuBar& bar, AppModel& model)
    : QObject(&bar)
    , model_(model) {
    menu_ = bar.addMenu(QStringLiteral("&File"));
    menu_->setObjectName(QStringLiteral("fileMenu"));

    QAction* open = menu_->addAction(QStringLiteral("Open Project…"));
    open->setObjectName(QStringLiteral("openProjectAction"));
    open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    connect(open, &QAction::triggered, this, [this] { model_.openProjectPanel(); });

    openRecent_ = menu_->addMenu(QStringLiteral("Open Recent"));
    openRecent_->setObjectName(QStringLiteral("openRecentMenu"));

    menu_->addSeparator();
    close_ = menu_->addAction(QStringLiteral("Close"));
    close_->setObjectName(QStringLiteral("closeAction"));
    close_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    connect(close_, &QAction::triggered, this, [this] { model_.performCloseCommand(); });

    closeWindow_ = menu_->addAction(QStringLiteral("Close Window"));
    closeWindow_->setObjectName(QStringLiteral("closeWindowAction"));
    closeWindow_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W));
    // closeKeyWindow is a callable member that may be unset, and then the item does nothing.
    connect(closeWindow_, &QAction::triggered, this, [this] {
        if (model_.closeKeyWindow)
            model_.closeKeyWindow();
    });

    closeAllProjects_ = menu_->addAction(QStringLiteral("Close All Projects"));
    closeAllProjects_->setObjectName(QStringLiteral("closeAllProjectsAction"));
    closeAllProjects_->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_W));
    connect(closeAllProjects_, &QAction::triggered, this, [this] { model_.closeAllProjects(); });

    refresh();
}

void FileMenu::refresh() {
    const QStringList& recent = model_.recentProjects();
    // The empty check covers the first call: with no recent projects both lists are empty, yet the
    // submenu still needs its separator and Clear item.
    if (recent != shownRecentProjects_ || openRecent_->isEmpty())
        rebuildRecentProjects(recent);
    // The submenu entry is hidden, not disabled, while there are no recent projects.
    openRecent_->menuAction()->setVisible(!recent.isEmpty());

    // Example: with a project tab as the target, the item reads Close Tab and Close Window
    // appears. With no target, the item reads Close and is disabled.
    const bool isTab = model_.closeCommandTarget() == CloseCommandTarget::projectTab;
    close_->setText(isTab ? QStringLiteral("Close Tab") : QStringLiteral("Close"));
    close_->setEnabled(model_.closeCommandTarget() != CloseCommandTarget::none);
    closeWindow_->setVisible(model_.closeCommandTarget() == CloseCommandTarget::projectTab);
    closeAllProjects_->setEnabled(!model_.workspaces().isEmpty());
}

void FileMenu::rebuildRecentProjects(const QStringList& paths) {
    shownRecentProjects_ = paths;
    // The old items may be the sender of the signal being handled: delete them later.
    for (QAction* old : openRecent_->actions()) {
        openRecent_->removeAction(old);
        old->deleteLater();
    }
    fillOpenRecentMenu(*openRecent_, model_);
    openRecent_->addSeparator();
    auto* clear = new QAction(QStringLiteral("Clear Recent Projects"), openRecent_);
    clear->setObjectName(QStringLiteral("clearRecentProjectsAction"));
    connect(clear, &QAction::triggered, this, [this] { model_.clearRecentProjects(); });
    openRecent_->addAction(clear);
}

} // namespace ploverkit
