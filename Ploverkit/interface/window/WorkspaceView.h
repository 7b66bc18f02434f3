#pragma once

#include <QMetaObject>
#include <QWidget>
#include <memory>

namespace ploverkit {

class AnimatedScriptSplit;
class AppModel;
class ErrorBanner;
class OutputPane;
class ProjectHeader;
class ProjectTabBar;
class ProjectWorkspace;

// One open project, top to bottom: the project header (38 high), the tab bar (30 high,
// only with two or more projects), the application's banner, the project's banner, and
// the script split filling the rest. The view and its split stay for the window's life;
// switching projects swaps the sidebar and the output pane.
class WorkspaceView final : public QWidget {
    Q_OBJECT

public:
    explicit WorkspaceView(AppModel& model, QWidget* parent = nullptr);
    ~WorkspaceView() override;

    void setWorkspace(const std::shared_ptr<ProjectWorkspace>& workspace);
    std::shared_ptr<ProjectWorkspace> workspace() const { return workspace_.lock(); }

    AnimatedScriptSplit& split() const { return *split_; }
    OutputPane* outputPane() const;
    ProjectHeader& header() const { return *header_; }
    ProjectTabBar& tabBar() const { return *tabBar_; }
    ErrorBanner& applicationBanner() const { return *applicationBanner_; }
    ErrorBanner& workspaceBanner() const { return *workspaceBanner_; }

    void refresh();
    // Shows the sidebar without the slide (the window is not on the screen).
    void showSidebarAtOnce();

private:
    AppModel& model_;
    std::weak_ptr<ProjectWorkspace> workspace_;
    QMetaObject::Connection workspaceObserver_;
    ProjectHeader* header_;
    ProjectTabBar* tabBar_;
    ErrorBanner* applicationBanner_;
    ErrorBanner* workspaceBanner_;
    AnimatedScriptSplit* split_;
};

} // namespace ploverkit
