#pragma once

#include <QList>
#include <QStringList>
#include <QUrl>
#include <QWidget>

class QStackedLayout;

namespace ploverkit {

class AppModel;
class EmptyProjectView;
class WorkspaceView;

// The root of the main window: the active project or, with none open, the empty view, on
// the window background. Folders dropped anywhere on it open as projects.
class ContentView final : public QWidget {
    Q_OBJECT

public:
    explicit ContentView(AppModel& model, QWidget* parent = nullptr);

    EmptyProjectView& emptyView() const { return *emptyView_; }
    WorkspaceView& workspaceView() const { return *workspaceView_; }
    bool isShowingWorkspace() const;

    bool isDropTargeted() const { return isDropTargeted_; }
    bool isSidebarVisible() const;

    // The dropped URLs that are folders, in the order dropped: local ones whose path ends
    // with "/" or that name a directory. Anything else (files, remote addresses) is left.
    static QStringList droppedFolders(const QList<QUrl>& urls);
    // Opens the folders among `urls`; false (the drop refused) when there is none.
    bool openDroppedFolders(const QList<QUrl>& urls);

    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setDropTargeted(bool targeted);

    AppModel& model_;
    QStackedLayout* stack_;
    EmptyProjectView* emptyView_;
    WorkspaceView* workspaceView_;
    bool isDropTargeted_ = false;
};

} // namespace ploverkit
