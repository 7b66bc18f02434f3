// The sidebar in a real window on an X server, driven by xdotool: a click selects a row, a
// click on the play control starts the script, a right click opens the row's menu, and a
// drag of one row's grip onto another reorders them.
#include "Ploverkit/interface/sidebar/RowControl.h"
#include "Ploverkit/interface/sidebar/ScriptDragHandle.h"
#include "Ploverkit/interface/sidebar/ScriptRow.h"
#include "interface/sidebar/SidebarTestSupport.h"

#include <QGuiApplication>
#include <QMenu>
#include <QProcess>

using namespace ploverkit;
using namespace ploverkit::test;

namespace {

class SidebarRealInputTest : public SidebarTest {
protected:
    SidebarRealInputTest()
        : SidebarTest(packageJson({{"a", "echo a"}, {"b", "echo b"}, {"c", "echo c"}})) {}

    void SetUp() override {
        sidebar->move(0, 0);
        sidebar->resize(320, 480);
        sidebar->show();
        ASSERT_TRUE(waitUntil([&] { return sidebar->isVisible(); }));
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"),
                 QString::number(sidebar->winId())});
        ASSERT_TRUE(waitUntil([&] { return sidebar->isActiveWindow(); }));
    }

    // Runs xdotool with `words`, the event loop going on meanwhile.
    bool xdotool(const QStringList& words) {
        QProcess tool;
        tool.start(QStringLiteral("xdotool"), words);
        return waitUntil([&] { return tool.state() == QProcess::NotRunning; }, 20000) &&
               tool.exitCode() == 0;
    }
    bool moveTo(const QPoint& global) {
        return xdotool({QStringLiteral("mousemove"), QString::number(global.x()),
                        QString::number(global.y())});
    }
    bool clickAt(QWidget& widget, const QPoint& local, int button = 1) {
        return moveTo(widget.mapToGlobal(local)) &&
               xdotool({QStringLiteral("click"), QString::number(button)});
    }
    QStringList rowOrder() const {
        QStringList names;
        for (QWidget* entry : sidebar->listEntries())
            if (auto* row = qobject_cast<ScriptRow*>(entry))
                names.append(row->script().name);
        return names;
    }
};

TEST_F(SidebarRealInputTest, ClicksSelectAndStartAndARightClickOpensTheMenu) {
    ScriptRow& b = *sidebar->row(QStringLiteral("b"));
    ASSERT_TRUE(clickAt(b, QPoint(b.width() / 2, b.height() / 2)));
    ASSERT_TRUE(waitUntil([&] { return workspace->selectedScriptID() == u"b"; }, 5000));
    EXPECT_FALSE(workspace->isTerminalVisible());

    RowControl& play = b.control();
    ASSERT_TRUE(clickAt(play, QPoint(play.width() / 2, play.height() / 2)));
    ASSERT_TRUE(
        waitUntil([&] { return workspace->session(QStringLiteral("b")) != nullptr; }, 5000));

    ScriptRow& c = *sidebar->row(QStringLiteral("c"));
    ASSERT_TRUE(clickAt(c, QPoint(c.width() / 2, c.height() / 2), 3));
    ASSERT_TRUE(waitUntil(
        [&] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }, 5000));
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    EXPECT_EQ(menu->objectName(), QStringLiteral("scriptRowMenu"));
    EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("Run"));
    EXPECT_EQ(menu->actions().last()->text(), QStringLiteral("Hide Script"));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    ASSERT_TRUE(waitUntil([&] { return QApplication::activePopupWidget() == nullptr; }, 5000));
    EXPECT_FALSE(workspace->hiddenScriptIDs().contains(QStringLiteral("c")));
}

TEST_F(SidebarRealInputTest, DraggingARowsGripOntoAnotherRowReorders) {
    ScriptRow& c = *sidebar->row(QStringLiteral("c"));
    ScriptRow& a = *sidebar->row(QStringLiteral("a"));
    // The grip shows once the pointer is over the row.
    ASSERT_TRUE(moveTo(c.mapToGlobal(QPoint(c.width() / 2, c.height() / 2))));
    ASSERT_TRUE(waitUntil([&] { return c.dragHandle().isShown(); }, 5000));
    ScriptDragHandle& grip = c.dragHandle();
    const QPoint from = grip.mapToGlobal(grip.rect().center());
    const QPoint to = a.mapToGlobal(QPoint(a.width() / 2, a.height() / 2));
    // One xdotool run for the whole gesture: once the drag starts, its own event loop runs
    // until the button is released, so the steps can't wait on the test between them.
    QStringList gesture = {QStringLiteral("mousemove"), QString::number(from.x()),
                           QString::number(from.y()), QStringLiteral("mousedown"),
                           QStringLiteral("1")};
    for (int step = 1; step <= 10; ++step) {
        const QPoint point = from + (to - from) * step / 10;
        gesture << QStringLiteral("sleep") << QStringLiteral("0.05") << QStringLiteral("mousemove")
                << QString::number(point.x()) << QString::number(point.y());
    }
    gesture << QStringLiteral("sleep") << QStringLiteral("0.2") << QStringLiteral("mouseup")
            << QStringLiteral("1");
    ASSERT_TRUE(xdotool(gesture));
    ASSERT_TRUE(waitUntil(
        [&] {
            return rowOrder() == QStringList({"c", "a", "b"});
        },
        5000))
        << rowOrder().join(u' ').toStdString();
    EXPECT_EQ(workspace->customScriptOrderIDs(), QStringList({"c", "a", "b"}));
}

} // namespace
