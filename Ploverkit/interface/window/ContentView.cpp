/*
 * Switches the main window between the empty view and the workspace view as the model's active
 * project changes. It also turns drags of local folders onto the window into opened projects. The
 * empty view is told while a drag is over the window so it can highlight, and the drop hands the
 * folders to the model.
 */
#include "Ploverkit/interface/window/ContentView.h"

#include "Ploverkit/interface/style/Palette.h"
#include "Ploverkit/interface/terminal/TerminalView.h"
#include "Ploverkit/interface/window/AnimatedScriptSplit.h"
#include "Ploverkit/interface/window/EmptyProjectView.h"
#include "Ploverkit/interface/window/WorkspaceView.h"
#include "Ploverkit/model/AppModel.h"
#include "Ploverkit/runs/terminal/TerminalScreen.h"

#include <QDragEnterEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPainter>
#include <QStackedLayout>

namespace ploverkit {

ContentView::ContentView(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , stack_(new QStackedLayout(this)) {
    setObjectName(QStringLiteral("contentView"));
    setAcceptDrops(true);
    setAutoFillBackground(false);
    // New runs get the grid of the terminal font, before any terminal is shown.
    TerminalScreen::setDefaultCellSize(TerminalView::measuredCellSize());

    emptyView_ = new EmptyProjectView(model, this);
    workspaceView_ = new WorkspaceView(model, this);
    stack_->addWidget(emptyView_);
    stack_->addWidget(workspaceView_);
    // The refresh below picks the initial view, and this connection keeps it in step afterwards.
    connect(&model_, &AppModel::activeWorkspaceChanged, this, &ContentView::refresh);
    refresh();
}

bool ContentView::isShowingWorkspace() const {
    return stack_->currentWidget() == workspaceView_;
}

bool ContentView::isSidebarVisible() const {
    return workspaceView_->split().isSidebarVisible();
}

void ContentView::refresh() {
    const auto active = model_.activeWorkspace();
    // The workspace view receives the active workspace, present or not, before the stack switches.
    workspaceView_->setWorkspace(active);
    stack_->setCurrentWidget(active ? static_cast<QWidget*>(workspaceView_) : emptyView_);
}

QStringList ContentView::droppedFolders(const QList<QUrl>& urls) {
    QStringList folders;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        // A trailing slash in the URL counts as a folder without touching the disk. Otherwise the
        // path must name an existing directory.
        if (url.path().endsWith(u'/') || QFileInfo(path).isDir())
            folders.append(path);
    }
    return folders;
}

bool ContentView::openDroppedFolders(const QList<QUrl>& urls) {
    const QStringList folders = droppedFolders(urls);
    if (folders.isEmpty())
        return false;
    model_.openProjects(folders);
    return true;
}

void ContentView::setDropTargeted(bool targeted) {
    if (targeted == isDropTargeted_)
        return;
    isDropTargeted_ = targeted;
    emptyView_->setTargeted(targeted);
}

void ContentView::dragEnterEvent(QDragEnterEvent* event) {
    // Ignoring a drag without URLs means Qt sends this widget none of that drag's move or drop
    // events.
    if (!event->mimeData()->hasUrls())
        return;
    event->acceptProposedAction();
    // Any URL drag highlights the target, even one carrying only files. droppedFolders decides at
    // drop time.
    setDropTargeted(true);
}

void ContentView::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void ContentView::dragLeaveEvent(QDragLeaveEvent*) {
    setDropTargeted(false);
}

void ContentView::dropEvent(QDropEvent* event) {
    // The highlight is cleared first so it goes away whether the drop is taken or refused.
    setDropTargeted(false);
    if (!event->mimeData()->hasUrls() || !openDroppedFolders(event->mimeData()->urls())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void ContentView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Palette::windowBackground());
}

} // namespace ploverkit
