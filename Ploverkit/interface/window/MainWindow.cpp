#include "Ploverkit/interface/window/MainWindow.h"

#include "Ploverkit/interface/app/PloverkitAppDelegate.h"
#include "Ploverkit/interface/menus/PloverkitMenuBar.h"
#include "Ploverkit/model/AppModel.h"

#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>

namespace ploverkit {

MainWindow::MainWindow(AppModel& model, PloverkitAppDelegate& delegate)
    : model_(model) {
    setWindowTitle(QStringLiteral("Ploverkit"));
    setMinimumSize(kMinimumSize);
    resize(kDefaultSize);

    // Owned by the menu bar, whose menus it fills and keeps in step with the model.
    new PloverkitMenuBar(*menuBar(), model, delegate);

    projects_ = new QLabel(this);
    projects_->setTextFormat(Qt::PlainText);
    projects_->setAlignment(Qt::AlignCenter);
    projects_->setObjectName(QStringLiteral("projectList"));
    setCentralWidget(projects_);

    connect(&model, &AppModel::changed, this, &MainWindow::refresh);
    refresh();
}

QString MainWindow::projectListText() const {
    const WorkspaceList& workspaces = model_.workspaces();
    if (workspaces.isEmpty())
        return QStringLiteral("No projects are open.");
    QString text;
    const std::optional<QString>& activeFolder = model_.activeWorkspaceID();
    for (const auto& workspace : workspaces) {
        if (!text.isEmpty())
            text += u'\n';
        const bool active = activeFolder && *activeFolder == workspace->folderURL();
        text += active ? QStringLiteral("▸ ") : QStringLiteral("  ");
        text += QFileInfo(workspace->project().folderURL).fileName();
    }
    return text;
}

void MainWindow::refresh() {
    projects_->setText(projectListText());
}

} // namespace ploverkit
