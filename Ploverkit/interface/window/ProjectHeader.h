#pragma once

#include "Ploverkit/interface/window/ProjectMenu.h"

#include <QWidget>
#include <memory>

class QLabel;
class QMenu;

namespace ploverkit {

class AppModel;
class HeaderIconButton;
class ProjectTitleButton;
class ProjectWorkspace;

// The 38-high strip at the top of the window while a project is open: the sidebar toggle,
// the package-manager badge, the project-terminal toggle and the open button on the left,
// and the project's name centred over the whole width, which opens the project menu.
// Shows model state only; redraws on every change of the model or the workspace.
class ProjectHeader final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 38;
    static constexpr int kLeftPadding = 86;
    static constexpr int kRightPadding = 12;
    static constexpr int kSpacing = 9;

    ProjectHeader(AppModel& model, std::shared_ptr<ProjectWorkspace> workspace,
                  QWidget* parent = nullptr);
    ~ProjectHeader() override;

    // The workspace shown; the window hands over the active one.
    void setWorkspace(std::shared_ptr<ProjectWorkspace> workspace);
    std::shared_ptr<ProjectWorkspace> workspace() const { return workspace_.lock(); }

    // The window's sidebar visibility, which the toggle's texts follow.
    void setSidebarVisible(bool visible);
    bool isSidebarVisible() const { return isSidebarVisible_; }

    // Replaces the desktop services the menu uses (tests).
    void setMenuServices(ProjectMenuServices services) { services_ = std::move(services); }

    HeaderIconButton& sidebarToggle() const { return *sidebarToggle_; }
    HeaderIconButton& terminalToggle() const { return *terminalToggle_; }
    HeaderIconButton& openProjectButton() const { return *openProject_; }
    QLabel& managerBadge() const { return *badge_; }
    ProjectTitleButton& projectTitle() const { return *title_; }
    // The project menu, rebuilt from the model each time it opens (and by this call).
    QMenu& projectMenu() const { return *menu_; }
    void rebuildProjectMenu();

    void toggleTerminal();

Q_SIGNALS:
    // The sidebar toggle was clicked; the window flips its sidebar and calls
    // setSidebarVisible.
    void sidebarToggleRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void placeTitle();
    // How far from each edge the title must stay to clear the controls.
    int titleSideReserve() const;

    AppModel& model_; // outlives the header
    // Weak: a closed project is not kept alive by its header.
    std::weak_ptr<ProjectWorkspace> workspace_;
    QMetaObject::Connection workspaceObserver_;
    ProjectMenuServices services_;
    bool isSidebarVisible_ = true;
    HeaderIconButton* sidebarToggle_;
    QLabel* badge_;
    HeaderIconButton* terminalToggle_;
    HeaderIconButton* openProject_;
    ProjectTitleButton* title_;
    QMenu* menu_;
};

} // namespace ploverkit
