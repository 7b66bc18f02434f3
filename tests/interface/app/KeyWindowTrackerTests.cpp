// The key window follows window activation only, and the model announces each real change
// once: focus moving between widgets costs nothing, a tab switch is one change.
#include "Ploverkit/interface/app/KeyWindowTracker.h"
#include "Ploverkit/interface/shared/PloverkitAppDelegate.h"
#include "Ploverkit/interface/window/MainWindow.h"
#include "Ploverkit/model/AppModel.h"
#include "Ploverkit/model/PreferencesStore.h"
#include "model/WorkspaceTestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QWidget>
#include <gtest/gtest.h>

using namespace ploverkit;
using namespace ploverkit::test;

namespace {

// Counts each of the model's announcements.
struct Announcements {
    explicit Announcements(AppModel& model) {
        // Each signal gets its own counter, so a test can tell which announcements a change
        // caused.
        QObject::connect(&model, &AppModel::changed, [this] { ++changed; });
        QObject::connect(&model, &AppModel::workspacesChanged, [this] { ++workspaces; });
        QObject::connect(&model, &AppModel::activeWorkspaceChanged, [this] { ++activeTab; });
        QObject::connect(&model, &AppModel::keyWindowChanged, [this] { ++keyWindow; });
    }
    int changed = 0;
    int workspaces = 0;
    int activeTab = 0;
    int keyWindow = 0;
};

} // namespace

TEST(KeyWindowTracker, FocusMovesInsideTheMainWindowCauseNoChangeAndATabSwitchExactlyOne) {
    TestArea area;
    MemoryPreferencesStore store;
    AppModel model(store, area.resolver());
    const QString web = area.project(QStringLiteral("web"), packageJson({{"dev", "true"}}));
    const QString api = area.project(QStringLiteral("api"), packageJson({{"dev", "true"}}));
    ASSERT_TRUE(model.openProject(web, true));
    ASSERT_TRUE(model.openProject(api, false));

    PloverkitAppDelegate delegate;
    MainWindow window(model, delegate);
    // Both line edits are children of the window, which deletes them; the second is moved 40
    // pixels down so the two don't overlap.
    auto* first = new QLineEdit(&window);
    auto* second = new QLineEdit(&window);
    second->move(0, 40);
    // The tracker exists before the window is shown, so the first activation already makes the key
    // window main.
    const KeyWindowTracker tracker(model, &window);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return model.keyWindow() == KeyWindow::main; }));

    // Counting starts only once the main window is key, so that first activation is not counted.
    Announcements heard(model);
    // Moves alternate, first on even and second on odd, ten times in all, each waiting until focus
    // has actually landed.
    for (int move = 0; move < 10; ++move) {
        QLineEdit* target = move % 2 ? second : first;
        target->setFocus();
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == target; })) << move;
    }
    EXPECT_EQ(heard.changed, 0);
    EXPECT_EQ(heard.keyWindow, 0);
    EXPECT_EQ(model.keyWindow(), KeyWindow::main);

    // Switching to api is expected to raise changed and activeWorkspaceChanged once each, and
    // workspacesChanged never.
    model.setActiveWorkspaceID(api);
    EXPECT_EQ(heard.changed, 1);
    EXPECT_EQ(heard.activeTab, 1);
    EXPECT_EQ(heard.workspaces, 0);

    // Another window becoming active is a change of the key window.
    QWidget about;
    about.show();
    about.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return model.keyWindow() == KeyWindow::other; }));
    EXPECT_EQ(heard.keyWindow, 1);
    // changed reaches 2: one for the tab switch and one for the key window change, so a key window
    // change also raises changed.
    EXPECT_EQ(heard.changed, 2);
}
