#pragma once

#include <QObject>
#include <QStringList>

class QAction;
class QMenu;
class QMenuBar;

namespace ploverkit {

class AppModel;

// The File menu: opening ("Open Project…", "Open Recent") and closing (the Ctrl+W item that
// closes a tab or a window, "Close Window", "Close All Projects").
class FileMenu final : public QObject {
    Q_OBJECT

public:
    FileMenu(QMenuBar& bar, AppModel& model);

    void refresh();
    QMenu* menu() const { return menu_; }

private:
    void rebuildRecentProjects(const QStringList& paths);

    AppModel& model_;       // outlives the menu bar
    QMenu* menu_ = nullptr; // owned by the menu bar
    QMenu* openRecent_ = nullptr;
    QAction* close_ = nullptr;
    QAction* closeWindow_ = nullptr;
    QAction* closeAllProjects_ = nullptr;
    // The list the recent items were last built from; rebuilt only when it changes, so an
    // open submenu is not torn down under the pointer.
    QStringList shownRecentProjects_;
};

} // namespace ploverkit
