#include "Ploverkit/interface/tabs/ProjectTab.h"
#include "Ploverkit/interface/tabs/ProjectTabBar.h"
#include "interface/realinput/RealInputSupport.h"
#include "interface/support/InterfaceTestSupport.h"

#include <QWindow>

using namespace ploverkit;
using namespace ploverkit::test;

namespace {
class TabDragRealInput : public InterfaceModelTest {};
} // namespace

TEST_F(TabDragRealInput, TabsDraggedWithTheMouseLandWhereTheRuleSays) {
    for (const char* name : {"p0", "p1", "p2", "p3"})
        open(QString::fromLatin1(name));
    ProjectTabBar bar(*model);
    bar.resize(600, 30); // four 150-wide tabs
    ASSERT_TRUE(showAt(bar, {100, 200}));
    ASSERT_TRUE(waitUntil([&] { return bar.tabs().size() == 4 && bar.tabs()[0]->isVisible(); }));
    const QPoint first = bar.mapToGlobal(QPoint(75, 15));

    // 74 points: nearer to staying put, so the tab only becomes active.
    dragBy(first, 74);
    EXPECT_TRUE(waitUntil([&] { return !bar.drag(); }));
    EXPECT_EQ(folderNames(), QStringList({"p0", "p1", "p2", "p3"}));
    EXPECT_EQ(QDir(*model->activeWorkspaceID()).dirName(), QStringLiteral("p0"));

    // 80 points: past the middle of the next tab, so the project moves one place right.
    dragBy(first, 80);
    EXPECT_TRUE(waitUntil([&] { return folderNames() == QStringList({"p1", "p0", "p2", "p3"}); }));
    EXPECT_EQ(QDir(*model->activeWorkspaceID()).dirName(), QStringLiteral("p0"));

    // Far to the right from the last slot but one: clamped to the last slot.
    dragBy(bar.mapToGlobal(QPoint(375, 15)), 900);
    EXPECT_TRUE(waitUntil([&] { return folderNames() == QStringList({"p1", "p0", "p3", "p2"}); }));

    // A plain click selects without moving anything.
    clickAt(bar.mapToGlobal(QPoint(75, 15)));
    EXPECT_TRUE(waitUntil(
        [&] { return QDir(*model->activeWorkspaceID()).dirName() == QStringLiteral("p1"); }));
    EXPECT_EQ(folderNames(), QStringList({"p1", "p0", "p3", "p2"}));
}
