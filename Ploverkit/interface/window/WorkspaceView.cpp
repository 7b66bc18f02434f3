#include "Ploverkit/interface/window/WorkspaceView.h"

#include "Ploverkit/interface/output/OutputPane.h"
#include "Ploverkit/interface/sidebar/ScriptSidebar.h"
#include "Ploverkit/interface/tabs/ProjectTabBarPlaceholder.h"
#include "Ploverkit/interface/window/AnimatedScriptSplit.h"
#include "Ploverkit/interface/window/ErrorBanner.h"
#include "Ploverkit/interface/window/ProjectHeaderPlaceholder.h"
#include "Ploverkit/model/AppModel.h"

#include <QFileInfo>
#include <QVBoxLayout>

namespace ploverkit {

WorkspaceView::WorkspaceView(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model) {
    setObjectName(QStringLiteral("workspaceView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    header_ = new ProjectHeaderPlaceholder(
        [this] { split_->setSidebarVisible(!split_->isSidebarVisible()); },
        [this] {
            const auto workspace = workspace_.lock();
            if (!workspace)
                return;
            QMetaObject::invokeMethod(
                this,
                [workspace] {
                    if (workspace->isTerminalVisible())
                        workspace->setTerminalVisible(false);
                    else
                        workspace->showTerminal();
                },
                Qt::QueuedConnection);
        },
        this);
    tabBar_ = new ProjectTabBarPlaceholder(model, this);
    applicationBanner_ = new ErrorBanner([this] { model_.setErrorMessage(std::nullopt); }, this);
    applicationBanner_->setObjectName(QStringLiteral("applicationErrorBanner"));
    workspaceBanner_ = new ErrorBanner(
        [this] {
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
    column->addWidget(split_, 1);

    connect(&model_, &AppModel::changed, this, &WorkspaceView::refresh);
    refresh();
}

WorkspaceView::~WorkspaceView() = default;

OutputPane* WorkspaceView::outputPane() const {
    return qobject_cast<OutputPane*>(split_->pane());
}

void WorkspaceView::setWorkspace(const std::shared_ptr<ProjectWorkspace>& workspace) {
    if (workspace_.lock() == workspace)
        return;
    QObject::disconnect(workspaceObserver_);
    workspace_ = workspace;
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
    tabBar_->setVisible(model_.workspaces().size() >= 2);
    const std::optional<QString>& applicationError = model_.errorMessage();
    applicationBanner_->setMessage(applicationError.value_or(QString()));
    applicationBanner_->setVisible(applicationError.has_value());
    const auto workspace = workspace_.lock();
    const std::optional<QString> workspaceError =
        workspace ? workspace->errorMessage() : std::nullopt;
    workspaceBanner_->setMessage(workspaceError.value_or(QString()));
    workspaceBanner_->setVisible(workspaceError.has_value());
    header_->setTitle(workspace ? QFileInfo(workspace->folderURL()).fileName() : QString());
}

} // namespace ploverkit
