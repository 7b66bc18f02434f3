// The mouse and the wheel for programs: reports in the modes a program asks for (1000,
// 1002, 1003, with SGR or the classic encoding), Shift keeping clicks for our selection,
// and the wheel on the alternate screen as arrow keys when the program does not track the
// mouse. The bytes are xterm's for the same input.
#include "interface/terminal/HostedTerminal.h"

using namespace ploverkit;
using namespace ploverkit::test;

namespace {

enum class Action { Click, ShiftClick, CtrlClick, RightClick, Drag, Move, WheelUp, WheelDown };

const char* nameOf(Action action) {
    static const char* names[] = {"click", "shift+click", "ctrl+click", "right click",
                                  "drag",  "move",        "wheel up",   "wheel down"};
    return names[static_cast<int>(action)];
}

// The pointer rests on cell (2, 1) first, as a hand brings it there; then the action.
void perform(HostedTerminal& hosted, Action action) {
    TerminalView* view = hosted.view;
    const QPoint start = hosted.at(2, 1);
    switch (action) {
    case Action::Click:
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, start);
        return;
    case Action::ShiftClick:
        QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier, start);
        return;
    case Action::CtrlClick:
        QTest::mouseClick(view, Qt::LeftButton, Qt::ControlModifier, start);
        return;
    case Action::RightClick:
        QTest::mouseClick(view, Qt::RightButton, Qt::NoModifier, start);
        return;
    case Action::Drag:
        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, start);
        hosted.moveTo(4, 1, Qt::LeftButton);
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, hosted.at(4, 1));
        return;
    case Action::Move:
        hosted.moveTo(5, 2);
        return;
    case Action::WheelUp:
        hosted.wheel(1);
        return;
    case Action::WheelDown:
        hosted.wheel(-1);
        return;
    }
}

TEST(TerminalViewMouse, ReportsFollowTheModeTheProgramSet) {
    const QByteArray sgr1000 = "\x1b[?1000h\x1b[?1006h";
    const QByteArray sgr1002 = "\x1b[?1002h\x1b[?1006h";
    const QByteArray sgr1003 = "\x1b[?1003h\x1b[?1006h";
    const QByteArray x10 = "\x1b[?1000h";
    const QByteArray off = "\x1b[?1000h\x1b[?1006h\x1b[?1000l";
    struct Case {
        QByteArray mode;
        Action action;
        QByteArray bytes;
    };
    const std::vector<Case> cases = {
        // No mode: the mouse is ours.
        {"", Action::Click, ""},
        {"", Action::Drag, ""},
        {"", Action::WheelUp, ""},
        {off, Action::Click, ""},
        // 1000: presses and releases, at the cell under the pointer (1-based).
        {sgr1000, Action::Click, "\x1b[<0;3;2M\x1b[<0;3;2m"},
        {sgr1000, Action::RightClick, "\x1b[<2;3;2M\x1b[<2;3;2m"},
        {sgr1000, Action::CtrlClick, "\x1b[<16;3;2M\x1b[<16;3;2m"},
        {sgr1000, Action::ShiftClick, ""}, // Shift keeps the click for our selection
        {sgr1000, Action::Drag, "\x1b[<0;3;2M\x1b[<0;5;2m"},
        {sgr1000, Action::Move, ""},
        {sgr1000, Action::WheelUp, "\x1b[<64;3;2M"},
        {sgr1000, Action::WheelDown, "\x1b[<65;3;2M"},
        // 1002: drags too.
        {sgr1002, Action::Click, "\x1b[<0;3;2M\x1b[<0;3;2m"},
        {sgr1002, Action::Drag, "\x1b[<0;3;2M\x1b[<32;5;2M\x1b[<0;5;2m"},
        {sgr1002, Action::Move, ""},
        {sgr1002, Action::ShiftClick, ""},
        // 1003: every move.
        {sgr1003, Action::Drag, "\x1b[<0;3;2M\x1b[<32;5;2M\x1b[<0;5;2m"},
        {sgr1003, Action::Move, "\x1b[<35;6;3M"},
        {sgr1003, Action::WheelDown, "\x1b[<65;3;2M"},
        {sgr1003, Action::ShiftClick, ""},
        // Without 1006: the classic encoding, a release as button 3.
        {x10, Action::Click, "\x1b[M #\"\x1b[M##\""},
        {x10, Action::WheelUp, "\x1b[M`#\""},
        // One sequence with several modes, as ncurses sends it: each of them counts.
        {"\x1b[?1006;1000h", Action::Click, "\x1b[<0;3;2M\x1b[<0;3;2m"},
        {"\x1b[?1002;1006h", Action::Drag, "\x1b[<0;3;2M\x1b[<32;5;2M\x1b[<0;5;2m"},
        {"\x1b[?1006;1000h\x1b[?1000;1006l", Action::Click, ""},
    };
    for (const Case& c : cases) {
        HostedTerminal hosted;
        hosted.feed(c.mode);
        hosted.moveTo(2, 1);
        hosted.sent.clear();
        perform(hosted, c.action);
        EXPECT_EQ(hosted.sent, c.bytes)
            << "mode " << c.mode.mid(1).toStdString() << ", " << nameOf(c.action);
        // A click the program took selects nothing of ours.
        if (!c.bytes.isEmpty()) {
            EXPECT_FALSE(hosted.view->hasSelection()) << nameOf(c.action);
        }
    }
}

TEST(TerminalViewMouse, ShiftDragSelectsWhileTheProgramTracksTheMouse) {
    HostedTerminal hosted;
    hosted.feed("\x1b[?1002h\x1b[?1006hhello world");
    hosted.sent.clear();
    QTest::mousePress(hosted.view, Qt::LeftButton, Qt::ShiftModifier, hosted.at(0, 0));
    hosted.moveTo(4, 0, Qt::LeftButton);
    QTest::mouseRelease(hosted.view, Qt::LeftButton, Qt::ShiftModifier, hosted.at(4, 0));
    EXPECT_EQ(hosted.view->selectedText(), QStringLiteral("hello"));
    EXPECT_TRUE(hosted.sent.isEmpty()) << hosted.sent.toStdString();
}

TEST(TerminalViewMouse, TheWheelOnTheAlternateScreenTypesArrowsUnlessTheMouseIsTracked) {
    struct Case {
        QByteArray setup;
        int notches;
        QByteArray bytes;
    };
    const QByteArray alternate = "\x1b[?1049h";
    const std::vector<Case> cases = {
        // less, man, git log: three lines a notch, as arrows.
        {alternate, 1, "\x1b[A\x1b[A\x1b[A"},
        {alternate, -2, QByteArray("\x1b[B").repeated(6)},
        // In the cursor-key mode the program set.
        {alternate + "\x1b[?1h", 1, "\x1bOA\x1bOA\x1bOA"},
        // A program that tracks the mouse gets the wheel itself.
        {alternate + "\x1b[?1000h\x1b[?1006h", -1, "\x1b[<65;3;2M"},
        // On the normal screen the wheel is the scroll-back's.
        {"", 1, ""},
    };
    for (const Case& c : cases) {
        HostedTerminal hosted;
        hosted.feed(c.setup);
        hosted.sent.clear();
        hosted.wheel(c.notches);
        EXPECT_EQ(hosted.sent, c.bytes) << c.setup.mid(1).toStdString() << " " << c.notches;
    }
    // Shift+wheel on the normal screen scrolls the scroll-back even while the mouse is
    // tracked; the plain wheel then goes to the program again only once back at the bottom.
    HostedTerminal hosted;
    QByteArray lines;
    for (int number = 0; number < 60; ++number)
        lines += "line " + QByteArray::number(number) + "\r\n";
    hosted.feed(lines + "\x1b[?1000h\x1b[?1006h");
    hosted.sent.clear();
    hosted.wheel(1, Qt::ShiftModifier);
    EXPECT_EQ(hosted.view->scrollOffset(), 3);
    EXPECT_TRUE(hosted.sent.isEmpty());
}

} // namespace
