#include "Ploverkit/runs/terminal/TerminalScreen.h"
#include "Ploverkit/runs/terminal/TerminalUtf8.h"

#include <algorithm>
#include <vterm.h>

// The repeat sequence (CSI n b). libvterm 0.1.4 repeats the glyph it saved at the end of
// its last text, advancing by that glyph's width until the row's end: a glyph of no width
// (a lone combining mark, a zero-width space, a variation selector) never gets there, and
// the test pattern fill changes the screen without changing that glyph. So libvterm never
// reads a repeat: the sequence is ended with a final byte it ignores, and the glyph this
// screen saw printed last is printed again as text, a bounded number of times.

namespace ploverkit {

static_assert(VTERM_MAX_CHARS_PER_CELL == 6, "PrintedGlyph holds one cell's characters");

void TerminalScreen::notePrintedGlyph(const std::uint32_t* chars, int width) {
    std::size_t count = 0;
    for (; count < lastGlyph_.chars.size() && chars[count] != 0; ++count)
        lastGlyph_.chars[count] = static_cast<char32_t>(chars[count]);
    if (count < lastGlyph_.chars.size())
        lastGlyph_.chars[count] = 0;
    lastGlyph_.width = width;
}

void TerminalScreen::endRepeatSequence() {
    using Reading = TerminalTextTracker::RepeatReading;
    const Reading reading = tracker_.readingOfRepeatFinal();
    if (reading == Reading::NotASequence) {
        // The guard errs on the side of sequences; libvterm reads this b as text. The CAN
        // before it, which libvterm drops, ends any sequence all the same, so that no
        // misreading can ever hand it a repeat.
        feedParser("\030b", 2);
        return;
    }
    const std::uint32_t count = tracker_.repeatCount();
    feedParser("y", 1); // CSI ... y means nothing to libvterm
    if (reading == Reading::Repeat)
        repeatLastGlyph(count);
}

void TerminalScreen::repeatLastGlyph(std::uint32_t count) {
    const PrintedGlyph glyph = lastGlyph_;
    if (glyph.width < 1)
        return;
    // Printed as text, the glyph must come out as itself: not through a single shift that
    // may wait for the next character, nor as ASCII in a shifted-in character set (such as
    // line drawing) other than the one it was printed in. Then it is dropped.
    if (tracker_.singleShiftMayBePending())
        return;
    const bool holdsAscii = std::any_of(glyph.chars.begin(), glyph.chars.end(),
                                        [](char32_t c) { return c != 0 && c < 0x80; });
    if (holdsAscii && !tracker_.asciiPrintsAsItself())
        return;

    // As many as fit in the rest of the row, as libvterm's own repeat prints, but at least
    // one (which wraps like any text when the cursor waits at the row's end).
    VTermState* state = vterm_obtain_state(vt_.get());
    VTermPos cursor;
    vterm_state_get_cursorpos(state, &cursor);
    int rowWidth = activeGrid().columns();
    if (cursor.row >= 0 && cursor.row < activeGrid().rows()) {
        const VTermLineInfo* lineInfo = vterm_state_get_lineinfo(state, cursor.row);
        if (lineInfo && lineInfo->doublewidth)
            rowWidth /= 2;
    }
    const int fit = std::max(1, (rowWidth - cursor.col) / glyph.width);
    const auto times =
        static_cast<int>(std::min<std::uint32_t>(count, static_cast<std::uint32_t>(fit)));

    char encoded[4 * 6];
    char* end = encoded;
    for (const char32_t c : glyph.chars) {
        if (c == 0)
            break;
        const bool valid = c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
        end = terminal_utf8::encode(valid ? c : U'\uFFFD', end);
    }
    const std::string_view once(encoded, static_cast<std::size_t>(end - encoded));
    std::string text;
    text.reserve(once.size() * static_cast<std::size_t>(times));
    for (int i = 0; i < times; ++i)
        text += once;
    feedParser(text.data(), text.size());
}

} // namespace ploverkit
