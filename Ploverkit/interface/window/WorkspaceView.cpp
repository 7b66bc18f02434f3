/*
 * Builds one project's column: a header, a tab bar, banners for application and project errors,
 * and the animated split below them. refresh() copies the model's state onto the tab bar's
 * visibility and onto each banner's text and visibility. It runs at construction, on
 * AppModel::changed, and on the current workspace's changed signal. The workspace is held weakly,
 * and setWorkspace() swaps that signal's connection and the split's content.
 */
#include "Ploverkit/interface/window/WorkspaceView.h"

#include "Ploverkit/interface/output/OutputPane.h"
#include "Ploverkit/interface/sidebar/ScriptSidebar.h"
#include "Ploverkit/interface/style/DesktopMotion.h"
#include "Ploverkit/interface/tabs/ProjectTabBar.h"
#include "Ploverkit/interface/window/AnimatedScriptSplit.h"
#include "Ploverkit/interface/window/ErrorBanner.h"
#include "Ploverkit/interface/window/ProjectHeader.h"
#include "Ploverkit/model/AppModel.h"

#include <QVBoxLayout>

namespace ploverkit {

WorkspaceView::WorkspaceView(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model) {
    setObjectName(QStringLiteral("workspaceView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The toggle lambda reads split_, which is assigned further down, so the header must not emit
    // this signal before then.
    header_ = new ProjectHeader(model, nullptr, this);
    connect(header_, &ProjectHeader::sidebarToggleRequested, this, [this] {
        // At once while the desktop asks for reduced motion.
        split_->setSidebarVisible(!split_->isSidebarVisible(), !isReduceMotionOn());
        // Reads the split's state back rather than reusing the requested value, so the header's
        // button matches what the split now shows.
        header_->setSidebarVisible(split_->isSidebarVisible());
    });
    tabBar_ = new ProjectTabBar(model, this);
    applicationBanner_ = new ErrorBanner([this] { model_.setErrorMessage(std::nullopt); }, this);
    applicationBanner_->setObjectName(QStringLiteral("applicationErrorBanner"));
    workspaceBanner_ = new ErrorBanner(
        [this] {
            // If the workspace has expired, dismissing the banner does nothing.
            if (const auto workspace = workspace_.lock())
                workspace->setErrorMessage(std::nullopt);
        },
        this);
    workspaceBanner_->setObjectName(QStringLiteral("workspaceErrorBanner"));
    split_ = new AnimatedScriptSplit(this);

    column->addWidget(header_);
    column->addWidget(tabBar_);
    column->addWidget(applicationBanner_);
    column->addWidget(workspaceBanner_);
    // Stretch 1 gives the split all the height the fixed rows leave.
    column->addWidget(split_, 1);

    connect(&model_, &AppModel::changed, this, &WorkspaceView::refresh);
    refresh();
}

WorkspaceView::~WorkspaceView() = default;

OutputPane* WorkspaceView::outputPane() const {
    return qobject_cast<OutputPane*>(split_->pane());
}

void WorkspaceView::setWorkspace(const std::shared_ptr<ProjectWorkspace>& workspace) {
    // Passing the current workspace again, including null twice, keeps the existing panes and
    // connection.
    if (workspace_.lock() == workspace)
        return;
    // Drops the old workspace's connection first, so its changes no longer refresh this view.
    QObject::disconnect(workspaceObserver_);
    workspace_ = workspace;
    header_->setWorkspace(workspace);
    if (!workspace) {
        split_->setContent(nullptr, nullptr);
        return;
    }
    split_->setContent(new ScriptSidebar(workspace), new OutputPane(workspace));
    workspaceObserver_ =
        connect(workspace.get(), &ProjectWorkspace::changed, this, &WorkspaceView::refresh);
    refresh();
}

void WorkspaceView::refresh() {
    // For example, one open workspace gives a size of 1, so the tab bar is hidden.
    tabBar_->setVisible(model_.workspaces().size() >= 2);
    const std::optional<QString>& applicationError = model_.errorMessage();
    applicationBanner_->setMessage(applicationError.value_or(QString()));
    applicationBanner_->setVisible(applicationError.has_value());
    const auto workspace = workspace_.lock();
    // An expired or unset workspace counts as having no error, which hides its banner.
    const std::optional<QString> workspaceError =
        workspace ? workspace->errorMessage() : std::nullopt;
    workspaceBanner_->setMessage(workspaceError.value_or(QString()));
    workspaceBanner_->setVisible(workspaceError.has_value());
}

void WorkspaceView::showSidebarAtOnce() {
    split_->setSidebarVisible(true, false);
    header_->setSidebarVisible(true);
}

} // namespace ploverkit
