#include "Ploverkit/interface/window/MainWindow.h"

#include "Ploverkit/interface/app/PloverkitAppDelegate.h"
#include "Ploverkit/model/AppModel.h"

#include <QAction>
#include <QFileInfo>
#include <QKeySequence>
#include <QLabel>
#include <QMenuBar>

namespace ploverkit {

MainWindow::MainWindow(AppModel& model, PloverkitAppDelegate& delegate)
    : model_(model) {
    setWindowTitle(QStringLiteral("Ploverkit"));
    setMinimumSize(kMinimumSize);
    resize(kDefaultSize);

    QMenu* appMenu = menuBar()->addMenu(QStringLiteral("Ploverkit"));
    QAction* quit = appMenu->addAction(QStringLiteral("Quit Ploverkit"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setShortcutContext(Qt::ApplicationShortcut);
    connect(quit, &QAction::triggered, &delegate, [&delegate] { delegate.requestQuit(); });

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
