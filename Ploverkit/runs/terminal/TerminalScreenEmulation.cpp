/*
 * Routes libvterm's state-layer callbacks into the screen's normal and alternate grids, pen,
 * cursor, cluster table and scroll-back. attachToTerminal sets the palette, resets libvterm and
 * registers Callbacks; after that, every write fed to libvterm comes back through Callbacks, which
 * mostly forwards to member methods such as putGlyph, scrollRect, erase and resizeGrids. The
 * alternate-screen property picks which grid activeGrid returns, and the drawing methods touch
 * only that grid. putGlyph, moveCursor and scrollRect share the wrapPending_, wrapRow_,
 * wrapColumn_ and wrapNearMargin_ state, which marks a row as soft-wrapped when output runs on
 * from it into the next row. Multi-code-point cells are interned in clusters_, which is compacted
 * against both grids when it is full.
 */
#include "Ploverkit/runs/terminal/TerminalColors.h"
#include "Ploverkit/runs/terminal/TerminalScreen.h"

#include <algorithm>
#include <cstdlib>
#include <vterm.h>

// How libvterm's state layer reaches the screen's cells: its callbacks, and what the
// screen does for each.

namespace ploverkit {

namespace {

// Code points above U+10FFFF, surrogates and zero become U+FFFD, so the cluster text only holds
// valid scalar values: 0xDC00 and 0x110000 both give U+FFFD.
char32_t validCodePoint(std::uint32_t codePoint) {
    if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint == 0)
        return U'\uFFFD';
    return static_cast<char32_t>(codePoint);
}

// Either default flag gives an empty TerminalColor, so a default colour does not turn into the RGB
// value libvterm keeps for it; indexed colours keep only their index.
TerminalColor colorFrom(const VTermColor& color) {
    if (VTERM_COLOR_IS_DEFAULT_FG(&color) || VTERM_COLOR_IS_DEFAULT_BG(&color))
        return {};
    if (VTERM_COLOR_IS_INDEXED(&color))
        return TerminalColor::indexed(color.indexed.idx);
    return TerminalColor::rgb(color.rgb.red, color.rgb.green, color.rgb.blue);
}

void setFlag(std::uint16_t& bits, std::uint16_t flag, bool on) {
    bits = on ? static_cast<std::uint16_t>(bits | flag) : static_cast<std::uint16_t>(bits & ~flag);
}

} // namespace

// libvterm calls these with the screen as its user data.
struct TerminalScreen::Callbacks {
    // The user pointer is the `this` registered in attachToTerminal.
    static TerminalScreen& self(void* user) { return *static_cast<TerminalScreen*>(user); }

    // For example, 'A' (0x41) gives ch - 1u = 0x40, which passes. Zero wraps to 0xFFFFFFFF and
    // fails, and so do surrogates and everything above 0xD7FF, so clusterCell is never needed
    // here. With column 0 excluded, the row-wrap marking in putGlyph never applies. Staying below
    // columns - 2 means putGlyph's near-margin test would be false. The unsigned cast makes a
    // negative row fail the bound.
    static int putglyph(VTermGlyphInfo* info, VTermPos pos, void* user) {
        // Most glyphs are one narrow character in the middle of a row, over a narrow one:
        // that case is a store. Everything else (wide, combining, margins, line starts)
        // takes the full path.
        TerminalScreen& screen = self(user);
        TerminalGrid& grid = screen.activeGrid();
        const std::uint32_t ch = info->chars[0];
        const int columns = grid.columns();
        if (info->width == 1 && info->chars[1] == 0 && ch - 1u < 0xD7FFu && pos.col > 0 &&
            pos.col < columns - 2 &&
            static_cast<unsigned>(pos.row) < static_cast<unsigned>(grid.rows()) &&
            !info->protected_cell) {
            // A null result sends the glyph to putGlyph.
            if (GridCell* cell = grid.narrowCellToWrite(pos.row, pos.col)) {
                cell->ch = ch;
                cell->style = screen.pen_.style;
                ++screen.glyphCount_;
                screen.dirty_ = true;
                // lastGlyph_ is updated here because this path skips putGlyph and its
                // notePrintedGlyph call.
                screen.lastGlyph_.chars[0] = ch;
                screen.lastGlyph_.chars[1] = 0;
                screen.lastGlyph_.width = 1;
                return 1;
            }
        }
        return putglyphInFull(info, pos, user);
    }
    // Kept out of line so that the common case above needs no saved registers.
    [[gnu::noinline]] static int putglyphInFull(VTermGlyphInfo* info, VTermPos pos, void* user) {
        self(user).putGlyph(info->chars, info->width, info->protected_cell, pos.row, pos.col);
        return 1;
    }
    // The second position (where the cursor was before) is not used.
    static int movecursor(VTermPos pos, VTermPos, int visible, void* user) {
        self(user).moveCursor(pos.row, pos.col, visible != 0);
        return 1;
    }
    // end_row and end_col are exclusive, as the height and width computed in scrollRect assume.
    static int scrollrect(VTermRect rect, int downward, int rightward, void* user) {
        self(user).scrollRect(rect.start_row, rect.end_row, rect.start_col, rect.end_col, downward,
                              rightward);
        return 1;
    }
    // libvterm passes the destination first; moveRect takes the source rectangle first, then the
    // top-left of the destination.
    static int moverect(VTermRect dest, VTermRect src, void* user) {
        self(user).moveRect(src.start_row, src.end_row, src.start_col, src.end_col, dest.start_row,
                            dest.start_col);
        return 1;
    }
    static int erase(VTermRect rect, int selective, void* user) {
        self(user).erase(rect.start_row, rect.end_row, rect.start_col, rect.end_col,
                         selective != 0);
        return 1;
    }
    // Clears the whole pen, including the font and any Dim, Conceal or Overline bits set by
    // applyScreenSgr.
    static int initpen(void* user) {
        self(user).pen_ = {};
        return 1;
    }
    // Faint, concealed and overlined text never reach this switch; applyScreenSgr sets those bits
    // from the tracked arguments.
    static int setpenattr(VTermAttr attribute, VTermValue* value, void* user) {
        TerminalStyle& pen = self(user).pen_.style;
        namespace A = TerminalAttribute;
        switch (attribute) {
        case VTERM_ATTR_BOLD:
            setFlag(pen.attributes, A::Bold, value->boolean);
            break;
        case VTERM_ATTR_UNDERLINE:
            // The style is clamped to 0..3 before shifting, so a style of 5 is stored as 3 and
            // cannot spill into the bits next to the mask.
            pen.attributes = static_cast<std::uint16_t>(
                (pen.attributes & ~A::UnderlineMask) |
                ((std::clamp(value->number, 0, 3) << A::UnderlineShift) & A::UnderlineMask));
            break;
        case VTERM_ATTR_ITALIC:
            setFlag(pen.attributes, A::Italic, value->boolean);
            break;
        case VTERM_ATTR_BLINK:
            setFlag(pen.attributes, A::Blink, value->boolean);
            break;
        case VTERM_ATTR_REVERSE:
            setFlag(pen.attributes, A::Inverse, value->boolean);
            break;
        case VTERM_ATTR_STRIKE:
            setFlag(pen.attributes, A::Strike, value->boolean);
            break;
        case VTERM_ATTR_FOREGROUND:
            pen.foreground = colorFrom(value->color);
            break;
        case VTERM_ATTR_BACKGROUND:
            pen.background = colorFrom(value->color);
            break;
        case VTERM_ATTR_FONT: // not drawn, but kept for libvterm's pen
            self(user).pen_.font = value->number;
            break;
        default:
            break;
        }
        return 1;
    }
    // dirty_ is set for every property, including the titles that are otherwise ignored.
    static int settermprop(VTermProp property, VTermValue* value, void* user) {
        TerminalScreen& screen = self(user);
        switch (property) {
        case VTERM_PROP_CURSORVISIBLE:
            screen.cursor_.visible = value->boolean != 0;
            break;
        case VTERM_PROP_CURSORBLINK:
            screen.cursor_.blinking = value->boolean != 0;
            break;
        case VTERM_PROP_ALTSCREEN:
            // Entering, libvterm then erases the alternate screen; leaving, the normal
            // screen shows again as it was.
            screen.alternateActive_ = value->boolean != 0;
            // wrapPending_ is cleared so that a pending wrap from one screen cannot mark a row on
            // the other.
            screen.active_ = screen.alternateActive_ ? &screen.alternate_ : &screen.normal_;
            screen.wrapPending_ = false;
            break;
        case VTERM_PROP_REVERSE:
            screen.reverseVideo_ = value->boolean != 0;
            break;
        case VTERM_PROP_CURSORSHAPE:
            // Any shape other than underline or left bar is drawn as a block.
            screen.cursor_.shape =
                value->number == VTERM_PROP_CURSORSHAPE_UNDERLINE ? TerminalCursor::Shape::Underline
                : value->number == VTERM_PROP_CURSORSHAPE_BAR_LEFT ? TerminalCursor::Shape::Bar
                                                                   : TerminalCursor::Shape::Block;
            break;
        case VTERM_PROP_MOUSE:
            // Any mouse mode other than move, drag or click turns tracking off.
            screen.mouseTracking_ = value->number == VTERM_PROP_MOUSE_MOVE  ? MouseTracking::Motion
                                    : value->number == VTERM_PROP_MOUSE_DRAG ? MouseTracking::Drags
                                    : value->number == VTERM_PROP_MOUSE_CLICK
                                        ? MouseTracking::Clicks
                                        : MouseTracking::Off;
            break;
        default: // titles and the icon name are ignored
            break;
        }
        screen.dirty_ = true;
        return 1;
    }
    static int bell(void* user) {
        self(user).bellPending_ = true;
        return 1;
    }
    // resizeGrids lowers delta->row by the rows it drops and raises it by the rows it restores, so
    // libvterm moves its cursor with the text.
    static int resize(int rows, int columns, VTermPos* delta, void* user) {
        self(user).resizeGrids(rows, columns, delta->row);
        return 1;
    }
    // The bytes libvterm sends back, such as replies to queries, are queued in pendingInput_ for
    // the program instead of being written anywhere here.
    static void output(const char* bytes, size_t length, void* user) {
        self(user).pendingInput_.append(bytes, static_cast<qsizetype>(length));
    }
    // Sequences libvterm leaves to its user: the clipboard (OSC 52), the working folder
    // (OSC 7), colour queries, DCS strings. All are ignored here. Colour queries are
    // answered from the screen's own reading of the output (TerminalScreenModes.cpp):
    // libvterm 0.1.4 hands over only the last piece of a string cut between two writes.
    static int ignoreString(const char*, size_t, void*) { return 1; }
    // Returning 1 tells libvterm the sequence was handled, so it does nothing more with it.
    static int ignoreCsi(const char*, const long[], int, const char*, char, void*) { return 1; }
    static int ignoreControl(unsigned char, void*) { return 1; }

    // These tables are static and constexpr, so the pointers given to libvterm stay valid for as
    // long as the program runs.
    static constexpr VTermStateCallbacks kState{
        .putglyph = putglyph,
        .movecursor = movecursor,
        .scrollrect = scrollrect,
        .moverect = moverect,
        .erase = erase,
        .initpen = initpen,
        .setpenattr = setpenattr,
        .settermprop = settermprop,
        .bell = bell,
        .resize = resize,
        .setlineinfo = nullptr,
    };
    // The null entries leave text, escapes and resize to libvterm's own handling.
    static constexpr VTermParserCallbacks kFallbacks{
        .text = nullptr,
        .control = ignoreControl,
        .escape = nullptr,
        .csi = ignoreCsi,
        .osc = ignoreString,
        .dcs = ignoreString,
        .resize = nullptr,
    };
};

void TerminalScreen::attachToTerminal() {
    VTerm* vt = vt_.get();
    vterm_set_utf8(vt, 1);
    VTermState* state = vterm_obtain_state(vt);
    // Only the 16 base palette entries come from kPalette.
    for (int i = 0; i < 16; ++i) {
        const TerminalRgb rgb = TerminalColors::kPalette[static_cast<std::size_t>(i)];
        VTermColor color;
        vterm_color_rgb(&color, rgb.red, rgb.green, rgb.blue);
        vterm_state_set_palette_color(state, i, &color);
    }
    VTermColor foreground;
    VTermColor background;
    vterm_color_rgb(&foreground, TerminalColors::kForeground.red, TerminalColors::kForeground.green,
                    TerminalColors::kForeground.blue);
    vterm_color_rgb(&background, TerminalColors::kBackground.red, TerminalColors::kBackground.green,
                    TerminalColors::kBackground.blue);
    vterm_state_set_default_colors(state, &foreground, &background);
    // The hard reset follows the colour setup, so the state starts with these defaults.
    vterm_state_reset(state, 1);
    // A space printed before anything is attached leaves the screen as it was but gives
    // libvterm a last glyph with a width, so a repeat sequence cannot make it loop.
    vterm_input_write(vt, " \r", 2);
    // The callbacks are registered only after the priming write, so that space never reaches the
    // grids, the glyph count or pendingInput_.
    vterm_output_set_callback(vt, &Callbacks::output, this);
    vterm_state_set_callbacks(state, &Callbacks::kState, this);
    vterm_state_set_unrecognised_fallbacks(state, &Callbacks::kFallbacks, this);
}

GridCell TerminalScreen::blankCell() const {
    // Erased cells take the pen's colours, as terminals do, but none of its attributes.
    GridCell blank;
    blank.style.foreground = pen_.style.foreground;
    blank.style.background = pen_.style.background;
    return blank;
}

void TerminalScreen::putGlyph(const std::uint32_t* chars, int width, bool protectedCell, int row,
                              int column) {
    // Every glyph is counted and recorded before the bounds check, including glyphs that are then
    // dropped.
    notePrintedGlyph(chars, width);
    ++glyphCount_;
    TerminalGrid& grid = activeGrid();
    const int columns = grid.columns();
    if (row < 0 || row >= grid.rows() || column < 0 || column >= columns)
        return;
    std::uint32_t ch = chars[0];
    // More than one code point, zero, or anything at or above 0xD800 goes through clusterCell,
    // which validates it and interns clusters.
    if (chars[1] != 0 || ch >= 0xD800 || ch == 0)
        ch = clusterCell(chars);

    // The previous glyph ended near the right margin, and this one lands at column 0 of the next
    // row, so the output ran on and the earlier row is marked as wrapped. If scrollRect moved that
    // row into the scroll-back (wrapRow_ == -1), the newest scroll-back line is marked instead.
    if (wrapPending_ && wrapNearMargin_ && column == 0 && row == wrapRow_ + 1) {
        if (wrapRow_ >= 0)
            grid.setWrapped(wrapRow_, true);
        else if (!alternateActive_ && scrollback_.size() > 0)
            scrollback_.setWrapped(scrollback_.size() - 1, true);
    }

    GridCell* cells = grid.row(row);
    const GridCell* const before = cells + column;
    // A wide glyph in the last column has no room for its right half, so it falls to the narrow
    // branch and is stored with width 1.
    if (width == 2 && column + 1 < columns) {
        cells[column] = {ch | GridCell::kWideFlag, pen_.style};
        cells[column + 1] = {GridCell::kWideContinuation, pen_.style};
        // Both edges of the two written cells are mended, since either edge may cut through an
        // older wide pair.
        grid.mendBoundary(row, column);
        grid.mendBoundary(row, column + 2);
    } else {
        width = 1;
        // This is read before the overwrite, because afterwards the old wide or continuation
        // marker is gone.
        const bool splitsWide = before->isWideStart() || before->isContinuation();
        cells[column] = {ch, pen_.style};
        if (splitsWide) {
            grid.mendBoundary(row, column);
            grid.mendBoundary(row, column + 1);
        }
    }
    if (protectedCell) {
        for (int c = column; c < column + width; ++c)
            cells[c].style.attributes |= TerminalAttribute::Protected;
    }
    grid.noteWritten(row, column + width);

    wrapPending_ = true;
    wrapRow_ = row;
    // With 80 columns, a narrow glyph at column 78 or 79 counts as near the margin, but one at 77
    // does not. wrapColumn_ is where libvterm's cursor should be after the glyph: 79 in both
    // cases, because the cursor stays put in the last column.
    wrapNearMargin_ = column + width >= columns - 1;
    wrapColumn_ = column + width >= columns ? column : column + width;
    dirty_ = true;
}

// At most kMaxCodePoints code points are read, and any beyond that are dropped. A single code
// point is returned as it is, after validation, so a lone surrogate becomes U+FFFD and needs no
// table entry.
std::uint32_t TerminalScreen::clusterCell(const std::uint32_t* chars) {
    char32_t codePoints[TerminalClusters::kMaxCodePoints];
    std::size_t count = 0;
    while (count < TerminalClusters::kMaxCodePoints && chars[count] != 0) {
        codePoints[count] = validCodePoint(chars[count]);
        ++count;
    }
    if (count == 0)
        return U'\uFFFD';
    if (count == 1)
        return codePoints[0];
    // A full table is compacted before interning, so clusters that are no longer on either screen
    // free their slots.
    if (clusters_.isFull())
        compactClusters();
    const std::uint32_t id = clusters_.intern(std::u32string_view(codePoints, count));
    if (id == TerminalClusters::kNone)
        return codePoints[0]; // every cluster on screen is distinct: show the base alone
    return GridCell::kClusterFlag | id;
}

// compactClusters marks the ids still present in either grid, lets the table compact and return an
// old-to-new id map, and then rewrites every cluster cell.
void TerminalScreen::compactClusters() {
    // The scroll-back keeps its own text, so only clusters on the two screens are in use.
    std::vector<bool> used(clusters_.size(), false);
    auto mark = [&](GridCell& cell) {
        if (cell.isCluster() && cell.value() < used.size())
            used[cell.value()] = true;
    };
    normal_.forEachCell(mark);
    alternate_.forEachCell(mark);
    const std::vector<std::uint32_t> renumbered = clusters_.compact(used);
    auto remap = [&](GridCell& cell) {
        if (!cell.isCluster())
            return;
        const std::uint32_t id =
            cell.value() < renumbered.size() ? renumbered[cell.value()] : TerminalClusters::kNone;
        // The wide flag is carried over, so a wide cell stays wide even when its cluster becomes
        // U+FFFD.
        const std::uint32_t wide = cell.ch & GridCell::kWideFlag;
        cell.ch = id == TerminalClusters::kNone ? (U'\uFFFD' | wide)
                                                : (GridCell::kClusterFlag | wide | id);
    };
    normal_.forEachCell(remap);
    alternate_.forEachCell(remap);
}

void TerminalScreen::moveCursor(int row, int column, bool visible) {
    cursor_.row = row;
    cursor_.column = column;
    cursor_.visible = visible;
    // libvterm moves the cursor after each glyph. The pending wrap survives only when the cursor
    // lands exactly on wrapRow_ and wrapColumn_; any other move means the next glyph does not
    // continue the row.
    if (wrapPending_ && (row != wrapRow_ || column != wrapColumn_))
        wrapPending_ = false;
    dirty_ = true;
}

void TerminalScreen::pushToScrollback(const TerminalGrid& grid, int row) {
    // Past the extent the row holds only plain blanks, which the scroll-back drops anyway.
    scrollback_.push(grid.row(row), grid.extent(row), grid.isWrapped(row), clusters_);
}

void TerminalScreen::scrollRect(int top, int bottom, int left, int right, int downward,
                                int rightward) {
    TerminalGrid& grid = activeGrid();
    const GridCell blank = blankCell();
    dirty_ = true;
    ++rectangleCount_;
    // Bounds are clamped to the grid, and an inverted range becomes empty, so a rectangle outside
    // the grid changes nothing.
    top = std::clamp(top, 0, grid.rows());
    bottom = std::clamp(bottom, top, grid.rows());
    left = std::clamp(left, 0, grid.columns());
    right = std::clamp(right, left, grid.columns());
    const int height = bottom - top;
    const int width = right - left;
    if (height == 0 || width == 0)
        return;

    // A zero vertical step is a horizontal shift only.
    if (downward == 0) {
        grid.shiftColumns(top, bottom, left, right, rightward, blank);
        return;
    }
    if (rightward == 0 && left == 0 && right == grid.columns()) {
        // Scrolling rows 0..24 by 3 pushes rows 0, 1 and 2 to the scroll-back and then moves the
        // rest up. A step larger than the region is clamped to its height, so every row is
        // replaced.
        const int moved = std::clamp(downward, -height, height);
        // Lines leaving the top of the normal screen go to the scroll-back, as they do
        // when the scrolled region starts at the top but ends above a status line.
        const bool keepsHistory = moved > 0 && top == 0 && !alternateActive_;
        if (keepsHistory) {
            for (int r = 0; r < moved; ++r)
                pushToScrollback(grid, r);
        }
        grid.scrollRows(top, bottom, moved, blank);
        // The pending-wrap row moves with the text. If row 0 was scrolled up by 1 it becomes -1,
        // which putGlyph reads as the newest scroll-back line; any other row that leaves the
        // region drops the pending wrap.
        if (wrapPending_ && wrapRow_ >= top && wrapRow_ < bottom) {
            wrapRow_ -= moved;
            const bool stillThere = wrapRow_ >= top && wrapRow_ < bottom;
            const bool intoHistory = keepsHistory && wrapRow_ == -1;
            if (!stillThere && !intoHistory)
                wrapPending_ = false;
        }
        return;
    }

    // A rectangle inside left and right margins: copy what stays, blank what is left.
    if (std::abs(downward) >= height || std::abs(rightward) >= width) {
        erase(top, bottom, left, right, false);
        return;
    }
    // For rows 2..10 shifted up by 3 (downward 3), rows 5..10 are copied to row 2, and then rows
    // 7..10 are blanked. The nested moveRect and erase calls each add to rectangleCount_ as well.
    moveRect(top + std::max(downward, 0), bottom + std::min(downward, 0),
             left + std::max(rightward, 0), right + std::min(rightward, 0),
             top + std::max(-downward, 0), left + std::max(-rightward, 0));
    if (downward > 0)
        erase(bottom - downward, bottom, left, right, false);
    else if (downward < 0)
        erase(top, top - downward, left, right, false);
    if (rightward > 0)
        erase(top, bottom, right - rightward, right, false);
    else if (rightward < 0)
        erase(top, bottom, left, left - rightward, false);
}

void TerminalScreen::moveRect(int top, int bottom, int left, int right, int toRow, int toColumn) {
    activeGrid().copyRect(top, bottom, left, right, toRow, toColumn);
    ++rectangleCount_;
    dirty_ = true;
}

void TerminalScreen::erase(int top, int bottom, int left, int right, bool selective) {
    ++rectangleCount_;
    TerminalGrid& grid = activeGrid();
    const GridCell blank = blankCell();
    top = std::clamp(top, 0, grid.rows());
    bottom = std::clamp(bottom, top, grid.rows());
    left = std::clamp(left, 0, grid.columns());
    right = std::clamp(right, left, grid.columns());
    // A selective erase keeps cells marked Protected, so the edges are mended afterwards in case a
    // kept wide pair was cut. A blank that carries pen colours is not a plain blank, so it extends
    // the row's written extent.
    for (int r = top; r < bottom; ++r) {
        if (selective) {
            GridCell* cells = grid.row(r);
            for (int c = left; c < right; ++c) {
                if (!(cells[c].style.attributes & TerminalAttribute::Protected))
                    cells[c] = blank;
            }
            grid.mendBoundary(r, left);
            grid.mendBoundary(r, right);
            if (!blank.isPlainBlank())
                grid.noteWritten(r, right);
        } else {
            grid.fill(r, left, right, blank);
        }
        // An erase that reaches the right margin leaves nothing on the row to continue, so the
        // row's wrapped mark is cleared.
        if (right == grid.columns() && left < right)
            grid.setWrapped(r, false);
    }
    dirty_ = true;
}

void TerminalScreen::resizeGrids(int rows, int columns, int& rowDelta) {
    // New space is filled with default blanks, not with the pen's colours.
    const GridCell blank;
    TerminalGrid& active = activeGrid();
    const int oldRows = active.rows();
    if (rows < oldRows) {
        // Keep the cursor's row on screen; rows above it go first (into the scroll-back
        // on the normal screen), blank rows below it are cut.
        int lastUsed = -1;
        for (int r = oldRows - 1; r >= 0; --r) {
            if (!active.isRowBlank(r)) {
                lastUsed = r;
                break;
            }
        }
        const int cursorRow = std::clamp(cursor_.row, 0, oldRows - 1);
        // With 24 rows shrinking to 20, the cursor on row 22 and row 23 in use, drop = clamp(24 -
        // 20, 0, 22) = 4. With the cursor and the last used row both at 5, the result is negative,
        // so nothing is dropped and the resize cuts only blank rows. The cap at cursorRow keeps
        // the cursor's own row on screen.
        const int drop = std::clamp(std::max(cursorRow, lastUsed) + 1 - rows, 0, cursorRow);
        if (!alternateActive_) {
            for (int r = 0; r < drop; ++r)
                pushToScrollback(active, r);
        }
        active.scrollRows(0, oldRows, drop, blank);
        rowDelta -= drop;
    }
    // While the alternate screen is shown, the block above shrank the alternate grid, so the
    // hidden normal grid is trimmed separately.
    if (alternateActive_)
        shrinkInactiveNormal(rows);
    normal_.resize(rows, columns, blank);
    alternate_.resize(rows, columns, blank);

    if (rows > oldRows && !alternateActive_) {
        // Lines come back from the scroll-back to fill the new rows at the top.
        const int restored = std::min(
            rows - oldRows, static_cast<int>(std::min<std::size_t>(scrollback_.size(), 0xFFFF)));
        normal_.scrollRows(0, rows, -restored, blank);
        for (int r = restored - 1; r >= 0; --r) {
            const std::size_t newest = scrollback_.size() - 1;
            scrollback_.restore(newest, normal_.row(r), columns, clusters_);
            normal_.noteWritten(r, columns);
            normal_.setWrapped(r, scrollback_.isWrapped(newest));
            scrollback_.popBack();
        }
        rowDelta += restored;
    }
    rows_ = rows;
    columns_ = columns;
    wrapPending_ = false;
    // wrapPending_ is cleared because rows may have moved, which makes wrapRow_ meaningless.
    resizePending_ = true;
    dirty_ = true;
}

// Trailing blank rows count against the excess first. With 24 rows going to 20 and rows 22 and 23
// blank, only rows 0 and 1 go to the scroll-back; the later resize cuts the two blank rows.
void TerminalScreen::shrinkInactiveNormal(int rows) {
    const int oldRows = normal_.rows();
    int excess = oldRows - rows;
    for (int r = oldRows - 1; excess > 0 && r >= 0 && normal_.isRowBlank(r); --r)
        --excess;
    if (excess <= 0)
        return;
    for (int r = 0; r < excess; ++r)
        pushToScrollback(normal_, r);
    normal_.scrollRows(0, oldRows, excess, GridCell{});
}

} // namespace ploverkit
