// The terminal view under a real X server with real clicks and wheels, against real
// programs: a node script in mouse mode receives a click, less scrolls with the wheel, and
// a double-clicked word reaches other programs through the primary selection.
#include "interface/InterfaceTestSupport.h"
#include "interface/realinput/RealInputSupport.h"
#include "support/RequiredProgram.h"

#include <QProcess>

using namespace ploverkit;
using namespace ploverkit::test;

namespace {

class TerminalRealInput : public InterfaceTest {
protected:
    TerminalRealInput()
        : InterfaceTest({
              // Turns on mouse reporting (1000, SGR 1006) and prints what it reads.
              {QStringLiteral("mouse"), R"(exec node -e '
process.stdin.setRawMode(true);
process.stdout.write("\x1b[?1000h\x1b[?1006hready\r\n");
process.stdin.on("data", (d) => process.stdout.write("got:" + JSON.stringify(d.toString()) + "\r\n"));
')"},
              {QStringLiteral("pager"), "seq 1 500 > long.txt; exec less long.txt\n"},
              {QStringLiteral("words"),
               "echo 'open /srv/plover-kit/notes.txt today'; exec sleep 60\n"},
          }) {}

    // Shows the run's terminal in a window of its own.
    TerminalView& show(const std::shared_ptr<ScriptRunSession>& run) {
        host = std::make_unique<TerminalScreenView>(
            std::shared_ptr<TerminalScreen>(run, &run->screen()), true);
        host->resize(640, 320);
        EXPECT_TRUE(showAt(*host, {80, 80}));
        // Laid out and painted, with nothing of the output left to paint.
        TerminalView& view = *host->hostedView();
        EXPECT_TRUE(waitUntil([&] { return view.paintCount() > 0 && !view.isRepaintDue(); }));
        return view;
    }

    std::unique_ptr<TerminalScreenView> host;
};

TEST_F(TerminalRealInput, AProgramInMouseModeReceivesAClick) {
    const auto run = start(QStringLiteral("mouse"));
    ASSERT_TRUE(waitForText(*run, QStringLiteral("ready")));
    TerminalView& view = show(run);
    clickAt(globalCell(view, 4, 2));
    // Column 5, row 3 (1-based): the press and the release in SGR form.
    EXPECT_TRUE(waitForText(*run, QStringLiteral("[<0;5;3M")))
        << run->screen().text().toStdString();
    EXPECT_TRUE(waitForText(*run, QStringLiteral("[<0;5;3m")));
    EXPECT_FALSE(view.hasSelection());
}

TEST_F(TerminalRealInput, TheWheelScrollsLess) {
    ASSERT_TRUE(programInstalled("less"));
    const auto run = start(QStringLiteral("pager"));
    ASSERT_TRUE(waitUntil([&] {
        return run->screen().isAlternateScreenActive() && shownRow(run->screen(), 0) == u"1";
    })) << shownRow(run->screen(), 0).toStdString();
    TerminalView& view = show(run);
    pointerTo(globalCell(view, 3, 3));
    // One notch down: three lines.
    xdotool({QStringLiteral("click"), QStringLiteral("5")});
    EXPECT_TRUE(waitUntil([&] { return shownRow(run->screen(), 0) == u"4"; }))
        << shownRow(run->screen(), 0).toStdString();
    // Two notches more down, one up.
    xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
             QStringLiteral("--delay"), QStringLiteral("150"), QStringLiteral("5")});
    EXPECT_TRUE(waitUntil([&] { return shownRow(run->screen(), 0) == u"10"; }))
        << shownRow(run->screen(), 0).toStdString();
    xdotool({QStringLiteral("click"), QStringLiteral("4")});
    EXPECT_TRUE(waitUntil([&] { return shownRow(run->screen(), 0) == u"7"; }))
        << shownRow(run->screen(), 0).toStdString();
    EXPECT_EQ(view.scrollOffset(), 0);
}

TEST_F(TerminalRealInput, ADoubleClickedWordReachesThePrimarySelection) {
    const auto run = start(QStringLiteral("words"));
    ASSERT_TRUE(waitForText(*run, QStringLiteral("today")));
    TerminalView& view = show(run);
    int row = -1;
    for (int candidate = 0; candidate < run->screen().rows() && row < 0; ++candidate)
        if (shownRow(run->screen(), candidate).startsWith(u"open /srv"))
            row = candidate;
    ASSERT_GE(row, 0) << run->screen().text().toStdString();
    pointerTo(globalCell(view, 12, row));
    xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
             QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
    const QString word = QStringLiteral("/srv/plover-kit/notes.txt");
    ASSERT_TRUE(waitUntil([&] { return view.selectedText() == word; }))
        << view.selectedText().toStdString();

    // xclip asks our process for the selection, which answers from its event loop.
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"),
                {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("primary")});
    ASSERT_TRUE(xclip.waitForStarted(10'000)) << "xclip is not installed (scripts/setup)";
    ASSERT_TRUE(waitUntil([&] { return xclip.state() == QProcess::NotRunning; }, 20'000));
    EXPECT_EQ(QString::fromUtf8(xclip.readAllStandardOutput()), word);
}

} // namespace
