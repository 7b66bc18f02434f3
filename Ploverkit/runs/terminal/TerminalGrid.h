#pragma once

#include "Ploverkit/runs/terminal/TerminalTypes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace ploverkit {

// One cell as the grid keeps it: sixteen bytes. `ch` is a code point, or a combining
// cluster's id with kClusterFlag, or kWideContinuation for the right half of a wide
// character, whose left half carries kWideFlag.
struct GridCell {
    static constexpr std::uint32_t kBlank = 0;
    static constexpr std::uint32_t kWideContinuation = 0xFFFFFFFFu;
    static constexpr std::uint32_t kClusterFlag = 0x80000000u;
    static constexpr std::uint32_t kWideFlag = 0x40000000u;
    static constexpr std::uint32_t kValueMask = 0x3FFFFFFFu;

    std::uint32_t ch = kBlank;
    TerminalStyle style;

    bool isContinuation() const { return ch == kWideContinuation; }
    bool isWideStart() const { return (ch & kWideFlag) && ch != kWideContinuation; }
    bool isCluster() const { return (ch & kClusterFlag) && ch != kWideContinuation; }
    bool isBlank() const { return ch == kBlank || ch == ' '; }
    // No character and the default style: all sixteen bytes zero, what a fresh row holds.
    bool isPlainBlank() const {
        static constexpr GridCell kPlain{};
        return std::memcmp(this, &kPlain, sizeof(GridCell)) == 0;
    }
    std::uint32_t value() const { return ch & kValueMask; }
};
static_assert(sizeof(GridCell) == 16);

// The cells of one screen (the normal one or the alternate one). Rows live in a ring of
// slots: scrolling the whole screen moves the ring's start and clears the rows that come
// in, scrolling a region permutes slot numbers; no cell is copied either way.
//
// Each row also knows its extent: the column from which on every cell is a plain blank.
// Output rarely fills a wide screen, so clearing a row, moving it to the scroll-back and
// reading its text stop at the extent and cost what was written, not the screen's width.
// The extent may lie beyond the last cell that shows anything, never before it: whoever
// writes cells through row() notes it with noteWritten().
class TerminalGrid {
public:
    TerminalGrid(int rows, int columns);

    int rows() const { return rows_; }
    int columns() const { return columns_; }

    GridCell* row(int r) { return cells_.data() + rowOffset(r); }
    const GridCell* row(int r) const { return cells_.data() + rowOffset(r); }
    // The cell at `column` of row r, about to be written with a narrow character (its
    // row's extent grows to cover it), or null when it holds half of a wide character,
    // which the caller must then mend. Remembers the last row asked for: glyphs mostly
    // land on one row, and mostly at its extent, where the cell is known to be a plain
    // blank without reading it.
    GridCell* narrowCellToWrite(int r, int column) {
        if (r != cachedRow_) {
            cachedRow_ = r;
            cachedCells_ = row(r);
            cachedExtent_ = &extents_[static_cast<std::size_t>(slotOf(r))];
        }
        GridCell* cell = cachedCells_ + column;
        if (column >= *cachedExtent_) {
            *cachedExtent_ = column + 1;
            return cell;
        }
        return (cell->ch & GridCell::kWideFlag) == 0 ? cell : nullptr;
    }

    // Writes `count` printable ASCII characters from `column` of row r on, all in `style`.
    // The cells must hold no half of a wide character (see holdsWideHalf()).
    void writeNarrowRun(int r, int column, const char* text, int count,
                        const TerminalStyle& style) {
        GridCell* cell = row(r) + column;
        for (int i = 0; i < count; ++i, ++cell) {
            cell->ch = static_cast<unsigned char>(text[i]);
            cell->style = style;
        }
        noteWritten(r, column + count);
    }
    // Whether a cell of columns [from, to) of row r holds half of a wide character.
    bool holdsWideHalf(int r, int from, int to) const {
        const GridCell* cells = row(r);
        const int end = std::min(to, extent(r)); // plain blanks after the extent
        for (int c = from; c < end; ++c) {
            if (cells[c].ch & GridCell::kWideFlag)
                return true;
        }
        return false;
    }

    // Cells from this column of row r on are all plain blanks.
    int extent(int r) const { return extents_[static_cast<std::size_t>(slotOf(r))]; }
    // Cells before column `to` of row r may have been written through row().
    void noteWritten(int r, int to) {
        int& extent = extents_[static_cast<std::size_t>(slotOf(r))];
        extent = std::max(extent, std::min(to, columns_));
    }

    // Whether the program's line runs on from row r into row r + 1 (an automatic wrap).
    bool isWrapped(int r) const { return wrapped_[slotOf(r)] != 0; }
    void setWrapped(int r, bool wrapped) { wrapped_[slotOf(r)] = wrapped ? 1 : 0; }

    // Sets cells [from, to) of row r to `blank`, then mends wide characters cut at either
    // edge.
    void fill(int r, int from, int to, const GridCell& blank);
    void clearRow(int r, const GridCell& blank);

    // Moves rows [top, bottom) up by `count` (down when negative); rows left uncovered
    // become `blank`.
    void scrollRows(int top, int bottom, int count, const GridCell& blank);

    // Moves the cells of columns [left, right) of rows [top, bottom) left by `count`
    // (right when negative); cells left uncovered become `blank`.
    void shiftColumns(int top, int bottom, int left, int right, int count, const GridCell& blank);

    // Copies the cells of rows [top, bottom) and columns [left, right) to the rectangle of
    // the same size whose top left is (toRow, toColumn); the two may overlap.
    void copyRect(int top, int bottom, int left, int right, int toRow, int toColumn);

    // New size; rows are kept from the top and cut or padded on the right.
    void resize(int rows, int columns, const GridCell& blank);

    bool isRowBlank(int r) const;

    // Undoes half wide characters at the boundary before column `column` of row r: a
    // right half without its left half, or a left half without its right half.
    void mendBoundary(int r, int column);

    // Visits every cell that may show anything; a visit must leave a plain blank as it is.
    template <typename Visit> void forEachCell(Visit&& visit) {
        for (int r = 0; r < rows_; ++r) {
            GridCell* cells = row(r);
            const int end = extent(r);
            for (int c = 0; c < end; ++c)
                visit(cells[c]);
        }
    }

private:
    int ringIndex(int r) const {
        int index = start_ + r;
        return index >= rows_ ? index - rows_ : index;
    }
    int slotOf(int r) const { return slots_[static_cast<std::size_t>(ringIndex(r))]; }
    std::size_t rowOffset(int r) const {
        return static_cast<std::size_t>(slotOf(r)) * static_cast<std::size_t>(columns_);
    }

    int rows_;
    int columns_;
    int start_ = 0;                     // ring position of row 0
    std::vector<int> slots_;            // ring position -> slot
    std::vector<GridCell> cells_;       // slot-major
    std::vector<std::uint8_t> wrapped_; // by slot
    std::vector<int> extents_;          // by slot
    int cachedRow_ = -1;
    GridCell* cachedCells_ = nullptr;
    int* cachedExtent_ = nullptr;
    std::vector<int> scratch_;
    std::vector<GridCell> scratchCells_;
};

} // namespace ploverkit
