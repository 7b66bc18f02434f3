#pragma once

#include <QObject>
#include <memory>

class QAction;
class QMenu;
class QMenuBar;

namespace ploverkit {

class AppModel;
class ProjectWorkspace;

// The "Scripts" menu: run, stop and clear the selected script's run, hide or show every
// script, and show or hide the project terminal, all for the active project.
class ScriptsMenu final : public QObject {
    Q_OBJECT

public:
    ScriptsMenu(QMenuBar& bar, AppModel& model);

    void refresh();
    QMenu* menu() const { return menu_; }

    // The actions, for the workspace taken at the last refresh; each does nothing when there
    // was none or it has closed since.
    void runSelectedScript();
    void stopSelectedScript();
    void clearSelectedRun();
    void toggleTerminal();

private:
    // The workspace of the last refresh while it is still open.
    std::shared_ptr<ProjectWorkspace> liveWorkspace() const;
    QAction* addItem(const QString& title, const char* name, void (ScriptsMenu::*action)());

    AppModel& model_; // outlives the menu bar
    // The active project when the menu was last refreshed.
    std::weak_ptr<ProjectWorkspace> workspace_;
    QMenu* menu_ = nullptr; // owned by the menu bar
    QAction* run_ = nullptr;
    QAction* stop_ = nullptr;
    QAction* clear_ = nullptr;
    QAction* hideAll_ = nullptr;
    QAction* showAll_ = nullptr;
    QAction* terminal_ = nullptr;
};

} // namespace ploverkit
