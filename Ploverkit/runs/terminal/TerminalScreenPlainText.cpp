#include "Ploverkit/runs/terminal/TerminalScreen.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <vterm.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The shortcut for plain text. libvterm's state layer spends most of its time on ordinary
// output decoding, measuring and placing one character at a time, and on the colour and
// attribute sequences between the words. A run of printable ASCII that fits in its row needs
// none of that: its cells are written here directly and libvterm is only moved along.
// libvterm still reads the run's first byte (which proves that it is reading text with
// nothing pending: no half character, no single shift, no insert mode) and its last (so it
// remembers the last glyph for combining marks and repeats), and a cursor movement in
// between. The common SGR sequences set the screen's pen directly (TerminalSgr.h), also
// inside a run, whose cells then take the pen of their stretch; libvterm's own pen is
// brought in step before it reads any other sequence. Whatever the shortcut cannot be sure
// of goes through libvterm as before.

namespace ploverkit {

namespace {

// Shorter runs cost less through libvterm than the three calls the shortcut makes.
constexpr std::ptrdiff_t kMinimumRun = 12;
// libvterm's text reading keeps four bytes per byte it is given on the stack.
constexpr std::size_t kMaximumWrite = 64 * 1024;

bool isPrintableAscii(unsigned char c) {
    return c >= 0x20 && c <= 0x7E;
}

const char* endOfPrintableRun(const char* p, const char* end) {
#if defined(__SSE2__)
    // Sixteen bytes at a time. Signed compare: bytes of 0x80 and above are negative, so
    // "less than 0x20" catches them too.
    const __m128i space = _mm_set1_epi8(0x20);
    const __m128i del = _mm_set1_epi8(0x7F);
    while (end - p >= 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int stops = _mm_movemask_epi8(
            _mm_or_si128(_mm_cmplt_epi8(chunk, space), _mm_cmpeq_epi8(chunk, del)));
        if (stops != 0)
            return p + __builtin_ctz(static_cast<unsigned>(stops));
        p += 16;
    }
#endif
    while (p < end && isPrintableAscii(static_cast<unsigned char>(*p)))
        ++p;
    return p;
}

// Whether the sequence at `p` (an ESC) may be an SGR sequence: CSI, digits and separators,
// then m. A quick look that spares the full reading most other sequences.
bool mayBeSgr(const char* p, const char* end) {
    if (end - p < 3 || p[1] != '[')
        return true; // cut short, or left to the full reading
    p += 2;
    while (p < end && ((*p >= '0' && *p <= '9') || *p == ';'))
        ++p;
    return p == end || *p == 'm';
}

// A final byte that ends a CSI sequence as one libvterm ignores, then ESC 7 or ESC 8.
constexpr std::string_view kEndThenSaveCursor = "y\x1b"
                                                "7";
constexpr std::string_view kEndThenRestoreCursor = "y\x1b"
                                                   "8";

// Where a write of at most kMaximumWrite bytes may end: between two characters.
std::size_t writeLength(const char* data, std::size_t length) {
    if (length <= kMaximumWrite)
        return length;
    std::size_t cut = kMaximumWrite;
    while (cut > kMaximumWrite - 4 && (static_cast<unsigned char>(data[cut]) & 0xC0) == 0x80)
        --cut;
    return cut;
}

} // namespace

void TerminalScreen::feedToParser(const char* data, std::size_t length) {
    while (length > 0) {
        const std::size_t piece = writeLength(data, length);
        vterm_input_write(vt_.get(), data, piece);
        data += piece;
        length -= piece;
    }
}

void TerminalScreen::feedParser(const char* data, std::size_t length) {
    const char* const end = data + length;
    const char* given = data; // bytes before it have gone to libvterm
    const char* p = data;     // bytes before it have been read by the tracker
    // Whether a text run starting at p would start libvterm's text reading afresh: only
    // then does libvterm decode it exactly as the shortcut's own calls make it.
    bool freshText = true;
    const char* runEnd = data; // the end of the printable run p is in, once found
    std::size_t sgrLength = 0;
    // Whether bytes not yet given to libvterm hold (part of) a sequence, which may set
    // its pen and through it the screen's.
    bool sequencePending = false;
    while (p < end) {
        const auto c = static_cast<unsigned char>(*p);
        if (c >= 0x80 && tracker_.isReadingText()) {
            // Text beyond ASCII (libvterm decodes it as before) changes nothing followed.
            while (p < end && static_cast<unsigned char>(*p) >= 0x80)
                ++p;
            freshText = false;
            continue;
        }
        if (c == 0x1B && tracker_.isReadingText()) {
            TerminalPen pen = pen_;
            if (plainTextShortcut_ && tracker_.sgrOnlySetsPen() && mayBeSgr(p, end) &&
                TerminalSgr::read(p, end, pen, sgrLength) == TerminalSgr::Reading::Applied) {
                // What came before is printed with the pen it was written in, and may
                // change that pen (libvterm reads the less common sequences).
                if (p > given) {
                    feedToParser(given, static_cast<std::size_t>(p - given));
                    if (sequencePending) {
                        pen = pen_;
                        TerminalSgr::read(p, end, pen, sgrLength);
                    }
                }
                pen_ = pen;
                parserPenBehind_ = true;
                p += sgrLength;
                given = p;
                freshText = true;
                continue;
            }
            if (parserPenBehind_) {
                if (p > given)
                    feedToParser(given, static_cast<std::size_t>(p - given));
                given = p;
                bringParserPenInStep();
            }
        }
        if (!tracker_.isReadingText() || !isPrintableAscii(c)) {
            const bool text = tracker_.isReadingText() && c >= 0x20 && c != 0x7F;
            if (given == p)
                sequencePending = false;
            sequencePending = sequencePending || c == 0x1B || !tracker_.isReadingText();
            tracker_.step(c);
            freshText = !text;
            ++p;
            if (tracker_.savedCursor() || tracker_.restoredCursor()) {
                if (tracker_.cursorSaveLeftToScreen()) {
                    // libvterm 0.1.4 takes CSI s for a setting of left and right margins,
                    // which homes the cursor, and ignores CSI u: the sequence gets an ending
                    // that libvterm ignores, then libvterm saves or restores for it.
                    const std::string_view instead =
                        tracker_.savedCursor() ? kEndThenSaveCursor : kEndThenRestoreCursor;
                    feedToParser(given, static_cast<std::size_t>(p - 1 - given));
                    feedToParser(instead.data(), instead.size());
                } else {
                    feedToParser(given, static_cast<std::size_t>(p - given));
                }
                given = p;
                // libvterm saves and restores its own pen with the cursor; the attributes
                // only the screen reads and the character sets go along with it here.
                std::uint16_t& bits = pen_.style.attributes;
                if (tracker_.savedCursor()) {
                    savedScreenAttributes_ = bits & TerminalAttribute::ReadByScreen;
                } else {
                    bits = static_cast<std::uint16_t>((bits & ~TerminalAttribute::ReadByScreen) |
                                                      savedScreenAttributes_);
                    restoreCharacterSets();
                    keepParserCursorOnScreen();
                }
            }
            if (tracker_.endedOsc() != TerminalTextTracker::StringEnd::None) {
                feedToParser(given, static_cast<std::size_t>(p - given));
                given = p;
                answerColorQueries();
            }
            if ((tracker_.endedSgr() && sgrConcernsScreen()) || tracker_.switchedColumnMode() ||
                tracker_.erasedSavedLines()) {
                feedToParser(given, static_cast<std::size_t>(p - given));
                given = p;
                if (tracker_.endedSgr())
                    applyScreenSgr();
                else if (tracker_.switchedColumnMode())
                    clearForColumnSwitch();
                else
                    dropScrollback();
            }
            if (tracker_.filledScreen()) {
                // The test pattern is not printed text: a repeat after it repeats the glyph
                // printed before.
                feedToParser(given, static_cast<std::size_t>(p - 1 - given));
                const PrintedGlyph printed = lastGlyph_;
                feedToParser(p - 1, 1);
                lastGlyph_ = printed;
                given = p;
            }
            // Last, as it reads more sequences, after what the first parameter did.
            if (tracker_.endedPartlyReadModeChange()) {
                feedToParser(given, static_cast<std::size_t>(p - given));
                given = p;
                carryOutModeChange();
            }
            continue;
        }
        if (p >= runEnd)
            runEnd = endOfPrintableRun(p, end);
        if (!plainTextShortcut_ || !freshText || !tracker_.asciiPrintsAsItself() ||
            tracker_.marginsModeOn() || tracker_.originModeUsed() ||
            tracker_.singleShiftMayBePending() || !styledRunReaches(p, runEnd, end, kMinimumRun)) {
            p = runEnd;
            freshText = false;
            tracker_.notePrintableText();
            continue;
        }
        tracker_.notePrintableText();
        if (p > given)
            feedToParser(given, static_cast<std::size_t>(p - given));
        const PlainRunResult result = writePlainRun(p, runEnd, end);
        given = result.given;
        p = result.nextProbe;
        if (given > runEnd) // the run went on after colour changes
            runEnd = endOfPrintableRun(given, end);
        // Within a run libvterm has read its first byte of as text, every call the shortcut
        // makes starts with ASCII, which libvterm decodes the same way however it is split.
        freshText = p < runEnd;
    }
    if (end > given)
        feedToParser(given, static_cast<std::size_t>(end - given));
}

void TerminalScreen::bringParserPenInStep() {
    parserPenBehind_ = false;
    const std::string sequences = TerminalSgr::sequencesFor(pen_);
    feedToParser(sequences.data(), sequences.size());
}

bool TerminalScreen::styledRunReaches(const char* run, const char* runEnd, const char* end,
                                      std::ptrdiff_t length) {
    std::ptrdiff_t text = runEnd - run;
    if (text >= length)
        return true;
    if (!tracker_.sgrOnlySetsPen())
        return false;
    TerminalPen pen = pen_;
    std::size_t sgrLength = 0;
    const char* p = runEnd;
    while (p < end && *p == 0x1B &&
           TerminalSgr::read(p, end, pen, sgrLength) == TerminalSgr::Reading::Applied) {
        p += sgrLength;
        const char* const textEnd = endOfPrintableRun(p, end);
        text += textEnd - p;
        if (text >= length)
            return true;
        p = textEnd;
    }
    return false;
}

int TerminalScreen::collectStyledRun(const char* from, const char* runEnd, const char* end,
                                     int limit) {
    styledRunSize_ = 0;
    TerminalPen pen = pen_;
    int text = 0;
    std::size_t sgrLength = 0;
    const char* p = from;
    if (from < runEnd) { // the stretch up to runEnd is known to be text
        text = static_cast<int>(std::min<std::ptrdiff_t>(runEnd - from, limit));
        styledRun_[styledRunSize_++] = {from, text, pen};
        p = from + text;
        if (p < runEnd)
            return text;
    }
    while (p < end && text < limit && styledRunSize_ < kMaxStretches) {
        if (isPrintableAscii(static_cast<unsigned char>(*p))) {
            const char* const textEnd =
                endOfPrintableRun(p, p + std::min<std::ptrdiff_t>(end - p, limit - text));
            styledRun_[styledRunSize_++] = {p, static_cast<int>(textEnd - p), pen};
            text += static_cast<int>(textEnd - p);
            p = textEnd;
        } else if (*p == 0x1B && tracker_.sgrOnlySetsPen() &&
                   TerminalSgr::read(p, end, pen, sgrLength) == TerminalSgr::Reading::Applied) {
            p += sgrLength;
        } else {
            break;
        }
    }
    return text;
}

TerminalScreen::PlainRunResult TerminalScreen::writePlainRun(const char* run, const char* runEnd,
                                                             const char* end) {
    VTerm* vt = vt_.get();
    VTermState* state = vterm_obtain_state(vt);
    TerminalGrid& grid = activeGrid();
    const int columns = grid.columns();
    VTermPos before;
    vterm_state_get_cursorpos(state, &before);
    // Bytes left for this row, plus the one that wraps to the next: a new run may start
    // after them.
    auto afterRowEnd = [&](const char* from, int column) {
        return from + std::min<std::ptrdiff_t>(runEnd - from, columns - column + 1);
    };

    const VTermLineInfo* lineInfo = vterm_state_get_lineinfo(state, before.row);
    if ((lineInfo && (lineInfo->doublewidth || lineInfo->doubleheight)) ||
        before.row >= grid.rows())
        return {run, runEnd};
    // Room on this row for the first byte, some cells and the last byte; the cells stay
    // clear of the last two columns, whose glyphs libvterm's wrapping concerns.
    if (before.col + 1 + 4 > columns - 2)
        return {run, afterRowEnd(run, before.col)};

    const std::uint64_t glyphs = glyphCount_;
    const std::uint64_t rectangles = rectangleCount_;
    vterm_input_write(vt, run, 1);
    VTermPos after;
    vterm_state_get_cursorpos(state, &after);
    const GridCell& probe = grid.row(before.row)[before.col];
    const bool printedAlone = glyphCount_ == glyphs + 1 && rectangleCount_ == rectangles &&
                              after.row == before.row && after.col == before.col + 1 &&
                              probe.ch == static_cast<unsigned char>(run[0]) &&
                              !(probe.style.attributes & TerminalAttribute::Protected);
    if (!printedAlone)
        return {run + 1, runEnd};

    // The cells after the first byte, up to the row's last two columns, with the text that
    // follows colour changes on the way; at least one byte of text stays for libvterm.
    const int first = after.col;
    const int room = columns - 2 - first;
    int text = 0;
    if (runEnd == end || *runEnd != 0x1B || runEnd - run > room + 1) {
        // No colour change can follow within reach: the plain stretch is the run.
        text = static_cast<int>(std::min<std::ptrdiff_t>(runEnd - run - 1, room + 1));
        styledRun_[0] = {run + 1, text, pen_};
        styledRunSize_ = 1;
    } else {
        text = collectStyledRun(run + 1, runEnd, end, room + 1);
    }
    const int count = std::min(text - 1, room);
    if (count < 4)
        return {run + 1, afterRowEnd(run + 1, first)};
    if (grid.holdsWideHalf(after.row, first, first + count))
        return {run + 1, runEnd};
    if (!moveParserCursor(after.row, first + count, count))
        return {run + 1, runEnd};

    int column = first;
    std::size_t piece = 0;
    const char* given = nullptr; // the first byte left for libvterm
    for (int left = count;; ++piece) {
        const StyledText& stretch = styledRun_[piece];
        const int written = std::min(stretch.length, left);
        grid.writeNarrowRun(after.row, column, stretch.text, written, stretch.pen.style);
        column += written;
        left -= written;
        if (left == 0) {
            lastGlyph_.chars = {static_cast<unsigned char>(stretch.text[written - 1])};
            if (written == stretch.length)
                ++piece;
            given = written == stretch.length ? styledRun_[piece].text : stretch.text + written;
            break;
        }
    }
    glyphCount_ += static_cast<std::uint64_t>(count);
    lastGlyph_.width = 1;
    dirty_ = true;
    // The colour changes on the way were read here: libvterm prints what is left of the run
    // with the pen they give.
    if (piece > 0 || styledRun_[0].text != run + 1) {
        pen_ = styledRun_[piece].pen;
        parserPenBehind_ = true;
    }
    const char* const textEnd = given < runEnd ? runEnd : endOfPrintableRun(given, end);
    return {given, given + std::min<std::ptrdiff_t>(textEnd - given, columns - column + 1)};
}

void TerminalScreen::keepParserCursorOnScreen() {
    // A position saved before the screen became smaller is restored as it was; libvterm
    // would then read and write its per-row data past the last row.
    VTermState* state = vterm_obtain_state(vt_.get());
    VTermPos cursor;
    vterm_state_get_cursorpos(state, &cursor);
    if (cursor.row >= rows_) {
        writeCursorMovement(rows_ - 1 - cursor.row, 'A', 'B'); // keeps the column in bounds too
        vterm_state_get_cursorpos(state, &cursor);
    }
    if (cursor.col >= columns_) {
        writeCursorMovement(columns_ - 1 - cursor.col, 'D', 'C');
        vterm_state_get_cursorpos(state, &cursor);
    }
    // Restored by a mode change (a CSI sequence), the position is reported as saved and
    // then kept inside the screen without a report: the cursor shown follows libvterm's.
    if (cursor.row != cursor_.row || cursor.col != cursor_.column)
        moveCursor(cursor.row, cursor.col, cursor_.visible);
}

void TerminalScreen::writeCursorMovement(int distance, char back, char forward) {
    char sequence[16] = "\x1b[";
    const auto [end, error] =
        std::to_chars(sequence + 2, sequence + sizeof sequence - 1, std::abs(distance));
    *end = distance < 0 ? back : forward;
    vterm_input_write(vt_.get(), sequence, static_cast<std::size_t>(end + 1 - sequence));
}

bool TerminalScreen::moveParserCursor(int row, int column, int by) {
    writeCursorMovement(by, 'D', 'C');
    VTermPos moved;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_.get()), &moved);
    if (moved.row == row && moved.col == column)
        return true;
    // A margin stopped the cursor: take it back to where the cells would have started, for
    // libvterm to print them itself.
    const int start = column - by;
    if (moved.row == row && moved.col != start)
        writeCursorMovement(start - moved.col, 'D', 'C');
    return false;
}

} // namespace ploverkit
