#include "Ploverkit/interface/window/MainWindow.h"

#include "Ploverkit/interface/menus/PloverkitMenuBar.h"
#include "Ploverkit/interface/shared/PloverkitAppDelegate.h"
#include "Ploverkit/interface/shared/ProgramKeyRouter.h"
#include "Ploverkit/interface/shared/VisualFocusOrder.h"
#include "Ploverkit/interface/style/DarkScheme.h"
#include "Ploverkit/interface/window/ContentView.h"
#include "Ploverkit/interface/window/WorkspaceView.h"
#include "Ploverkit/model/AppModel.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenuBar>

namespace ploverkit {

MainWindow::MainWindow(AppModel& model, PloverkitAppDelegate& delegate) {
    setWindowTitle(QStringLiteral("Ploverkit"));

    // Owned by the menu bar, whose menus it fills and keeps in step with the model.
    new PloverkitMenuBar(*menuBar(), model, delegate);

    setPalette(darkSchemePalette());
    content_ = new ContentView(model, this);
    // The window's own minimum follows from its layout: the content's plus the menu bar.
    content_->setMinimumSize(kMinimumContentSize);
    setCentralWidget(content_);
    resize(kDefaultContentSize + QSize(0, menuBar()->sizeHint().height()));

    auto* leaveTerminal = new QAction(this);
    leaveTerminal->setShortcut(leaveTerminalShortcut());
    addAction(leaveTerminal);
    connect(leaveTerminal, &QAction::triggered, this, [this] {
        const QWidget* focused = focusWidget();
        if (focused && ProgramKeyRouter::runsAProgram(*focused))
            moveFocusInVisualOrder(*this, true, Qt::ShortcutFocusReason);
    });
}

bool MainWindow::focusNextPrevChild(bool next) {
    return moveFocusInVisualOrder(*this, next, next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
    // Closing only hides the window; when it is opened again it starts as a new one would,
    // with the sidebar shown.
    if (event->isAccepted())
        content_->workspaceView().showSidebarAtOnce();
}

} // namespace ploverkit
