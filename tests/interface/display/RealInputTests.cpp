// The window with real input from xdotool on an X server: typing into the project shell
// and a node readline prompt, Ctrl+C reaching the program, a mouse drag that Ctrl+Shift+C
// copies, and the wheel scrolling back.
#include "Ploverkit/interface/output/ObservedOutputView.h"
#include "Ploverkit/interface/output/OutputPane.h"
#include "Ploverkit/interface/shared/PloverkitAppDelegate.h"
#include "Ploverkit/interface/window/ContentView.h"
#include "Ploverkit/interface/window/MainWindow.h"
#include "Ploverkit/interface/window/WorkspaceView.h"
#include "interface/InterfaceTestSupport.h"
#include "support/BlockedCall.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

using namespace ploverkit;
using namespace ploverkit::test;

namespace {

class RealInputTest : public InterfaceTest {
protected:
    RealInputTest()
        : InterfaceTest({{QStringLiteral("greet"), greetScript()}}) {}

    static QByteArray greetScript() {
        const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
        return "exec '" + node.toUtf8() +
               "' -e \"require('readline').createInterface({input: process.stdin, output: "
               "process.stdout}).question('Deploy now? (y/n) ', (a) => { console.log('hi ' + a); "
               "process.exit(0); })\"\n";
    }

    void SetUp() override {
        window = std::make_unique<MainWindow>(*model, delegate);
        window->move(0, 0);
        window->show();
        ASSERT_TRUE(waitUntil([&] { return window->isVisible(); }));
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"),
                 QString::number(window->winId())});
        window->activateWindow();
        waitUntil([&] { return window->isActiveWindow(); }, 3000);
    }
    void TearDown() override { window.reset(); }

    // Runs xdotool with `words`, the event loop going on meanwhile.
    bool xdotool(const QStringList& words) {
        QProcess tool;
        tool.start(QStringLiteral("xdotool"), words);
        return waitUntil([&] { return tool.state() == QProcess::NotRunning; }, 20000) &&
               tool.exitCode() == 0;
    }
    bool type(const QString& text) {
        return xdotool(
            {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("15"), text});
    }
    bool key(const QString& keys) { return xdotool({QStringLiteral("key"), keys}); }
    // The screen point at the middle of a cell of `view`.
    QPoint cellPoint(const TerminalView& view, int column, int row) const {
        const QSizeF cell = view.cellSize();
        return view.mapToGlobal(QPoint(static_cast<int>((column + 0.5) * cell.width()),
                                       static_cast<int>((row + 0.5) * cell.height())));
    }

    PloverkitAppDelegate delegate;
    std::unique_ptr<MainWindow> window;
};

TEST_F(RealInputTest, TheShellTakesTypingCtrlCTheWheelAndACopiedSelection) {
    workspace->showTerminal();
    const auto shell = workspace->terminalSession();
    ASSERT_TRUE(waitUntil([&] { return shell->status() == RunStatus::running(); }));
    TerminalView* view = TerminalView::existing(shell->screen());
    ASSERT_TRUE(view);
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == view; }, 5000));
    // The shell at its prompt, and the view showing all it printed.
    const auto atPrompt = [&] {
        return waitUntil([&] {
            return waitsToReadItsTerminal(shell->processIdentifier()) && !view->isRepaintDue();
        });
    };
    ASSERT_TRUE(atPrompt());

    ASSERT_TRUE(type(QStringLiteral("echo typed-$((40 + 2))")));
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(waitForText(*shell, QStringLiteral("typed-42")));

    // Ctrl+C goes to the program while the view has focus.
    ASSERT_TRUE(type(QStringLiteral("sleep 30")));
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(waitUntil([&] { return shell->isRunningCommand(); }));
    ASSERT_TRUE(key(QStringLiteral("ctrl+c")));
    ASSERT_TRUE(waitUntil([&] { return !shell->isRunningCommand(); }));

    // A drag over the printed line selects it; Ctrl+Shift+C copies it.
    ASSERT_TRUE(type(QStringLiteral("printf 'first-line\\nsecond\\n'")));
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(waitForText(*shell, QStringLiteral("second")));
    ASSERT_TRUE(atPrompt());
    const int row = rowStartingWith(shell->screen(), QStringLiteral("first-line"));
    ASSERT_GE(row, 0);
    const QPoint from = cellPoint(*view, 0, row);
    const QPoint to = cellPoint(*view, 5, row + 1);
    ASSERT_TRUE(
        xdotool({QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                 QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"),
                 QString::number(from.x() + 20), QString::number(from.y()),
                 QStringLiteral("mousemove"), QString::number(to.x()), QString::number(to.y()),
                 QStringLiteral("mouseup"), QStringLiteral("1")}));
    // The drag's events may still be on their way on a loaded machine: the selection grows
    // with each of them until the button is up.
    EXPECT_TRUE(waitUntil([&] {
        return view->selectedText() == QStringLiteral("first-line\nsecond");
    })) << view->selectedText().toStdString();
    ASSERT_TRUE(key(QStringLiteral("ctrl+shift+c")));
    EXPECT_TRUE(waitUntil([] {
        return QGuiApplication::clipboard()->text() == QStringLiteral("first-line\nsecond");
    }));

    // Output longer than the screen, then the wheel brings back its first lines.
    ASSERT_TRUE(type(QStringLiteral("seq 1 300")));
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(waitForText(*shell, QStringLiteral("\n300")));
    ASSERT_TRUE(atPrompt());
    const QPoint middle = cellPoint(*view, 10, 5);
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(middle.x()),
                         QString::number(middle.y()), QStringLiteral("click"),
                         QStringLiteral("--repeat"), QStringLiteral("4"), QStringLiteral("4")}));
    EXPECT_TRUE(waitUntil([&] { return view->scrollOffset() >= 4; }, 5000))
        << "offset " << view->scrollOffset();
    saveScreenshot(*window, QStringLiteral("xvfb-project-terminal"));
}

TEST_F(RealInputTest, ANodePromptTakesTheAnswerTypedIntoTheFocusedRun) {
    const auto run = start(QStringLiteral("greet"));
    ASSERT_TRUE(run);
    ASSERT_TRUE(waitForText(*run, QStringLiteral("Deploy now?")));
    ASSERT_TRUE(waitUntil([&] { return run->isWaitingForInput(); }));
    TerminalView* view = TerminalView::existing(run->screen());
    ASSERT_TRUE(view);
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == view; }, 5000));
    ASSERT_TRUE(type(QStringLiteral("yes please")));
    ASSERT_TRUE(key(QStringLiteral("Return")));
    EXPECT_TRUE(waitForText(*run, QStringLiteral("hi yes please")));
    EXPECT_TRUE(waitUntil([&] { return run->status() == RunStatus::succeeded(); }));
}

} // namespace
