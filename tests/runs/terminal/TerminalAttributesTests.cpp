// What the screen reads itself because libvterm 0.1.4 drops it: faint, concealed and
// overlined text (with and without the plain-text shortcut) and the 80/132-column switch;
// and the keypad's Enter, which libvterm types as LF.
#include "Ploverkit/runs/terminal/TerminalScreen.h"
#include "Ploverkit/runs/terminal/TerminalScreenContainer.h"

#include <gtest/gtest.h>
#include <string>

using namespace ploverkit;

namespace {

namespace A = TerminalAttribute;

void feed(TerminalScreen& screen, std::string_view bytes) {
    screen.feed(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
}

// The attributes read by the screen itself, of each cell of row 0 up to `count`.
std::vector<std::uint16_t> screenAttributes(const TerminalScreen& screen, int count) {
    const TerminalLine line = screen.visibleLine(0);
    std::vector<std::uint16_t> out;
    for (int column = 0; column < count; ++column)
        out.push_back(line.cells[std::size_t(column)].style.attributes & A::ReadByScreen);
    return out;
}

TEST(TerminalAttributes, FaintConcealAndOverlineAreReadWithAndWithoutTheShortcut) {
    const struct {
        std::string output;
        std::vector<std::uint16_t> attributes; // of cells 0, 1, 2...
    } cases[] = {
        {"\x1b[2mA\x1b[22mB", {A::Dim, 0}},
        {"\x1b[8mA\x1b[28mB", {A::Conceal, 0}},
        {"\x1b[53mA\x1b[55mB", {A::Overline, 0}},
        {"\x1b[2;8;53mA\x1b[0mB\x1b[2mC\x1b[mD", {A::ReadByScreen, 0, A::Dim, 0}},
        // 22 ends bold and faint alike; other codes leave them.
        {"\x1b[1;2mA\x1b[31mB\x1b[22mC", {A::Dim, A::Dim, 0}},
        // A colour's own parameters are no attributes.
        {"\x1b[38;5;2mA\x1b[48;2;8;53;2mB\x1b[38;5;8;53mC", {0, 0, A::Overline}},
        // Forms libvterm reads itself (colon colours) carry them as well.
        {"\x1b[38:5:196;2mA\x1b[4:3;53mB\x1b[0;8mC", {A::Dim, A::Dim | A::Overline, A::Conceal}},
        // A full reset ends them.
        {"\x1b[2;8mA\x1b"
         "cB",
         {0}},
        // They are saved and restored with the cursor, as the rest of the pen is (B is
        // written where the cursor was saved).
        {"\x1b"
         "7\x1b[2mA\x1b"
         "8B",
         {0}},
        {"\x1b[8m\x1b"
         "7\x1b[28mA\x1b"
         "8B",
         {A::Conceal}},
        {"\x1b[?1049h\x1b[53;2mA\x1b[?1049lB", {0}},
        {"\x1b[2m\x1b[?1048h\x1b[22mA\x1b[?1048lB", {A::Dim}},
    };
    for (const auto& c : cases) {
        for (const bool shortcut : {true, false}) {
            TerminalScreen screen;
            screen.resize(40, 5);
            screen.setPlainTextShortcutEnabled(shortcut);
            feed(screen, c.output);
            EXPECT_EQ(screenAttributes(screen, int(c.attributes.size())), c.attributes)
                << c.output << (shortcut ? " with" : " without") << " the shortcut";
        }
    }
}

TEST(TerminalAttributes, SwitchingBetween80And132ColumnsClearsTheScreen) {
    for (const char* mode : {"\x1b[?3h", "\x1b[?3l"}) {
        TerminalScreen screen;
        screen.resize(80, 10);
        const int columns = screen.columns();
        feed(screen, "\x1b[3;6rold line one\r\nold line two\x1b[5;9H");
        feed(screen, mode);
        EXPECT_EQ(screen.text(), QString()) << mode;
        EXPECT_EQ(screen.cursor().row, 0) << mode;
        EXPECT_EQ(screen.cursor().column, 0) << mode;
        EXPECT_EQ(screen.columns(), columns) << "the view's width decides the columns";
        // The scroll region is gone: ten lines scroll the whole screen.
        feed(screen, "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n11");
        EXPECT_EQ(screen.scrollbackCount(), 1) << mode;
    }
}

TEST(TerminalAttributes, KeypadEnterIsReturnUnlessTheKeypadIsInApplicationMode) {
    TerminalScreen screen;
    QByteArray sent;
    screen.onInput = [&](const QByteArray& bytes) { sent += bytes; };
    screen.sendKey(VTERM_KEY_KP_ENTER);
    EXPECT_EQ(sent, QByteArray("\r"));
    sent.clear();
    feed(screen, "\x1b="); // application keypad
    screen.sendKey(VTERM_KEY_KP_ENTER);
    EXPECT_EQ(sent, QByteArray("\x1bOM"));
}

} // namespace
