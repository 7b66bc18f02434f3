// Real terminal programs in the main window's project terminal, under a window manager and
// driven by real input: a program that asks for the mouse with ncurses' one sequence gets
// a click in SGR form, vim finds the view's background dark, and a selection the program
// writes over is gone, so Ctrl+Shift+C copies nothing stale.
#include "Ploverkit/interface/shared/PloverkitAppDelegate.h"
#include "Ploverkit/interface/window/MainWindow.h"
#include "interface/InterfaceTestSupport.h"
#include "interface/realinput/RealInputSupport.h"
#include "support/RequiredProgram.h"

#include <QApplication>
#include <QClipboard>
#include <QStandardPaths>

using namespace ploverkit;
using namespace ploverkit::test;

namespace {

class TerminalProgramsRealInput : public InterfaceTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(windowManager.isRunning());
        window = std::make_unique<MainWindow>(*model, delegate);
        ASSERT_TRUE(showActive(*window, {40, 40}, [&] { return window->isActiveWindow(); }));
        workspace->showTerminal();
        shell = workspace->terminalSession();
        ASSERT_TRUE(shell);
        view = TerminalView::existing(shell->screen());
        ASSERT_TRUE(view);
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == view; }));
        // The shell's first prompt.
        ASSERT_TRUE(waitUntil([&] { return !shell->screen().text().isEmpty(); }));
    }
    void TearDown() override { window.reset(); }

    // Types a command line into the shell and presses Return.
    void run(const QString& command) {
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("15"), command});
        key(QStringLiteral("Return"));
    }
    static void key(const QString& keys) { xdotool({QStringLiteral("key"), keys}); }
    bool waitForShellText(const QString& text) {
        return waitUntil([&] { return shell->screen().text().contains(text); });
    }

    TestWindowManager windowManager;
    PloverkitAppDelegate delegate;
    std::unique_ptr<MainWindow> window;
    std::shared_ptr<ScriptRunSession> shell;
    TerminalView* view = nullptr;
};

TEST_F(TerminalProgramsRealInput, AClickReachesAProgramThatAskedWithNcursesOneSequence) {
    // Asks for clicks in SGR form the way ncurses does, and prints what it reads.
    writeFile(folder + QStringLiteral("/mouse.js"),
              R"(process.stdin.setRawMode(true);
process.stdout.write("\x1b[?1006;1000hready\r\n");
process.stdin.on("data", (d) => {
  process.stdout.write("got:" + JSON.stringify(d.toString()) + "\r\n");
  if (d.includes(3)) { process.stdout.write("\x1b[?1000;1006l"); process.exit(0); }
});
)");
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    ASSERT_FALSE(node.isEmpty());
    run(QStringLiteral("clear; '%1' mouse.js").arg(node));
    ASSERT_TRUE(waitForShellText(QStringLiteral("ready")));
    ASSERT_TRUE(waitUntil(
        [&] { return shell->screen().mouseTracking() == TerminalScreen::MouseTracking::Clicks; }));
    const int row = rowStartingWith(shell->screen(), QStringLiteral("ready")) + 2;
    clickAt(globalCell(*view, 4, row));
    // Column 5, the row below (1-based), pressed and released.
    const QString at = QStringLiteral("[<0;5;%1").arg(row + 1);
    EXPECT_TRUE(waitForShellText(at + u'M')) << shell->screen().text().toStdString();
    EXPECT_TRUE(waitForShellText(at + u'm'));
    EXPECT_FALSE(view->hasSelection());
    saveScreenshot(*window, QStringLiteral("xvfb-terminal-ncurses-click"));
    key(QStringLiteral("ctrl+c"));
    EXPECT_TRUE(waitUntil(
        [&] { return shell->screen().mouseTracking() == TerminalScreen::MouseTracking::Off; }));
}

TEST_F(TerminalProgramsRealInput, VimFindsTheBackgroundDark) {
    // Debian's defaults.vim, no viminfo, no swap file: vim asks for the colours (and turns
    // the mouse on with ncurses' one sequence).
    ASSERT_TRUE(programInstalled("vim"));
    run(QStringLiteral("vim -u DEFAULTS -i NONE -n"));
    const int lastRow = shell->screen().rows() - 1;
    ASSERT_TRUE(waitUntil([&] {
        return shell->screen().isAlternateScreenActive() && shownRow(shell->screen(), 1) == u"~";
    })) << shownRow(shell->screen(), 1).toStdString();
    EXPECT_NE(shell->screen().mouseTracking(), TerminalScreen::MouseTracking::Off);
    run(QStringLiteral(":set bg?"));
    EXPECT_TRUE(waitUntil([&] {
        return shownRow(shell->screen(), lastRow).startsWith(u"background=");
    })) << shownRow(shell->screen(), lastRow).toStdString();
    // The answer, then the ruler further right.
    EXPECT_EQ(shownRow(shell->screen(), lastRow).section(u' ', 0, 0),
              QStringLiteral("background=dark"));
    saveScreenshot(*window, QStringLiteral("xvfb-terminal-vim-background"));
    run(QStringLiteral(":q!"));
    EXPECT_TRUE(waitUntil([&] { return !shell->screen().isAlternateScreenActive(); }));
}

TEST_F(TerminalProgramsRealInput, AnOverwrittenSelectionIsGoneAndCopiesNothingStale) {
    run(QStringLiteral("clear; printf 'alpha line\\nselected words here\\nomega line\\n'"));
    // Printed, not only typed: a row starts with the last line.
    ASSERT_TRUE(waitUntil(
        [&] { return rowStartingWith(shell->screen(), QStringLiteral("omega line")) >= 0; }));
    const int row = rowStartingWith(shell->screen(), QStringLiteral("selected words"));
    ASSERT_GE(row, 0);
    const QPoint from = globalCell(*view, 0, row);
    const QPoint to = globalCell(*view, 13, row);
    xdotool({QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
             QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"),
             QString::number(from.x() + 20), QString::number(from.y()), QStringLiteral("mousemove"),
             QString::number(to.x()), QString::number(to.y()), QStringLiteral("mouseup"),
             QStringLiteral("1")});
    // The drag's events may still be on their way on a loaded machine.
    ASSERT_TRUE(waitUntil([&] { return view->selectedText() == u"selected words"; }))
        << view->selectedText().toStdString();
    key(QStringLiteral("ctrl+shift+c"));
    QClipboard* clipboard = QGuiApplication::clipboard();
    ASSERT_TRUE(waitUntil([&] { return clipboard->text() == u"selected words"; }));

    // The program writes over the selected line.
    clipboard->setText(QStringLiteral("copied before"));
    run(QStringLiteral("printf '\\e[%d;1HOVERWRITTEN\\n\\n\\n' %1").arg(row + 1));
    ASSERT_TRUE(waitUntil([&] {
        return shownRow(shell->screen(), row).startsWith(u"OVERWRITTEN");
    })) << shownRow(shell->screen(), row).toStdString();
    EXPECT_FALSE(view->hasSelection());
    saveScreenshot(*window, QStringLiteral("xvfb-terminal-overwritten-selection"));
    // Ctrl+Shift+C copies nothing; the keys after it show that it was handled.
    key(QStringLiteral("ctrl+shift+c"));
    run(QStringLiteral("echo after-$((1 + 1))-copy"));
    ASSERT_TRUE(waitForShellText(QStringLiteral("after-2-copy")));
    EXPECT_EQ(clipboard->text(), QStringLiteral("copied before"));
    if (clipboard->supportsSelection()) {
        EXPECT_EQ(clipboard->text(QClipboard::Selection), QStringLiteral("selected words"));
    }
}

} // namespace
