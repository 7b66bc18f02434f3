// Feeds arbitrary bytes to a TerminalScreen in arbitrary chunks, with resizes, keys,
// pastes and reads in between, and checks that what the screen reports stays consistent,
// and the same as a screen that reads every byte through libvterm (no plain-text shortcut).
#include "Ploverkit/runs/terminal/TerminalScreen.h"

#include <cstddef>
#include <cstdint>

using namespace ploverkit;

namespace {

// A failed check traps at once, which libFuzzer reports as a crash for the input that caused it.
void check(bool condition) {
    if (!condition)
        __builtin_trap();
}

// A cell's character span must lie inside the line's chars. A width-2 cell must be followed by a
// width-0 right half, and a width-0 cell may only come right after a width-2 cell, never first on
// a line.
void checkLine(const TerminalLine& line) {
    for (std::size_t c = 0; c < line.cells.size(); ++c) {
        const TerminalCell& cell = line.cells[c];
        check(cell.charStart + cell.charCount <= line.chars.size());
        if (cell.width == 0)
            check(c > 0 && line.cells[c - 1].width == 2); // a right half follows its left half
        if (cell.width == 2)
            check(c + 1 < line.cells.size() && line.cells[c + 1].width == 0);
    }
}

// Lines match only if their text, wrap flag, cell count and every cell's span, width and style all
// agree; style is compared through its operator==.
bool sameLine(const TerminalLine& a, const TerminalLine& b) {
    if (a.chars != b.chars || a.wrapped != b.wrapped || a.cells.size() != b.cells.size())
        return false;
    for (std::size_t c = 0; c < a.cells.size(); ++c) {
        const TerminalCell& x = a.cells[c];
        const TerminalCell& y = b.cells[c];
        if (x.charStart != y.charStart || x.charCount != y.charCount || x.width != y.width ||
            !(x.style == y.style))
            return false;
    }
    return true;
}

} // namespace

// Each round reads one control byte. Its top two bits choose the action: 0 or 1 feed, 2 resize, 3
// read and then send a key or paste. Its low six bits give a length of 1 to 64, cut to what input
// remains. For example, 0x85 is 10 000101: a resize with length 6, of which only two bytes are
// used.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TerminalScreen screen;
    TerminalScreen plain;
    // With the shortcut off, plain sends every byte through libvterm, so any difference from
    // screen comes from the shortcut.
    plain.setPlainTextShortcutEnabled(false);
    std::size_t answered = 0;
    // Gives screen somewhere to send the bytes it writes back; only their count is kept.
    screen.onInput = [&](const QByteArray& bytes) {
        answered += static_cast<std::size_t>(bytes.size());
    };
    std::size_t at = 0;
    while (at < size) {
        const std::uint8_t control = data[at++];
        const std::size_t length = std::min<std::size_t>(size - at, (control & 0x3F) + 1u);
        const auto* bytes = reinterpret_cast<const char*>(data + at);
        switch (control >> 6) {
        case 0:
        case 1:
            screen.feed(QByteArrayView(bytes, static_cast<qsizetype>(length)));
            plain.feed(QByteArrayView(bytes, static_cast<qsizetype>(length)));
            at += length;
            break;
        case 2:
            if (length >= 2) {
                // The next two bytes give 1 to 160 columns and 1 to 60 rows; bytes 200 and 5 give
                // 41 columns and 6 rows.
                screen.resize(1 + data[at] % 160, 1 + data[at + 1] % 60);
                plain.resize(1 + data[at] % 160, 1 + data[at + 1] % 60);
                // After any resize the cursor must lie inside the new grid.
                check(screen.cursor().row >= 0 && screen.cursor().row < screen.rows());
                check(screen.cursor().column >= 0 && screen.cursor().column < screen.columns());
            }
            // Consumes at most the two size bytes, and still one byte when the length is 1 and no
            // resize happened, so the loop always advances.
            at += std::min<std::size_t>(length, 2);
            break;
        default: {
            // The row, column and scrollback index all come from control modulo a size, which
            // keeps each one in range.
            const int row = control % screen.rows();
            const TerminalLine line = screen.visibleLine(row);
            check(static_cast<int>(line.cells.size()) == screen.columns());
            checkLine(line);
            // The shortcut must leave the visible line and the cursor exactly as libvterm alone
            // would.
            check(sameLine(line, plain.visibleLine(row)));
            check(screen.cursor().row == plain.cursor().row &&
                  screen.cursor().column == plain.cursor().column);
            if (screen.scrollbackCount() > 0)
                checkLine(screen.scrollbackLine(control % screen.scrollbackCount()));
            (void)TerminalScreen::linkAt(line, control % screen.columns());
            if (control & 1) {
                // Key values run from 1 to VTERM_KEY_PAGEDOWN, so VTERM_KEY_NONE (0) is never
                // sent. Both screens get the same key so they stay in step.
                screen.sendKey(static_cast<VTermKey>(control % VTERM_KEY_PAGEDOWN + 1));
                plain.sendKey(static_cast<VTermKey>(control % VTERM_KEY_PAGEDOWN + 1));
            } else {
                // The chunk's bytes are decoded from UTF-8 and pasted. The key branch consumes the
                // same bytes without using them.
                screen.paste(QString::fromUtf8(bytes, static_cast<qsizetype>(length)));
                plain.paste(QString::fromUtf8(bytes, static_cast<qsizetype>(length)));
            }
            at += length;
            break;
        }
        }
    }
    const QString text = screen.text();
    // The final text may never end in whitespace, and it must equal the reference screen's text.
    check(text.isEmpty() || !text.back().isSpace());
    check(text == plain.text());
    return 0;
}
