#include "Ploverkit/interface/window/MainWindow.h"

#include "Ploverkit/interface/app/PloverkitAppDelegate.h"
#include "Ploverkit/interface/style/DarkScheme.h"
#include "Ploverkit/interface/window/ContentView.h"
#include "Ploverkit/model/AppModel.h"

#include <QAction>
#include <QKeySequence>
#include <QMenuBar>

namespace ploverkit {

MainWindow::MainWindow(AppModel& model, PloverkitAppDelegate& delegate) {
    setWindowTitle(QStringLiteral("Ploverkit"));
    setMinimumSize(kMinimumSize);
    resize(kDefaultSize);

    QMenu* appMenu = menuBar()->addMenu(QStringLiteral("Ploverkit"));
    QAction* quit = appMenu->addAction(QStringLiteral("Quit Ploverkit"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setShortcutContext(Qt::ApplicationShortcut);
    connect(quit, &QAction::triggered, &delegate, [&delegate] { delegate.requestQuit(); });

    setPalette(darkSchemePalette());
    content_ = new ContentView(model, this);
    setCentralWidget(content_);
}

} // namespace ploverkit
