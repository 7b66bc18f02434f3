/*
 * Carries out the grid's edits on its ring of slots. Each edit clamps its range, keeps the row's
 * extent so cells from it on stay plain blanks, and mends wide characters cut at its edges.
 * Whole-screen scrolls only move start_, region scrolls permute slot numbers; resize rebuilds the
 * storage with slots in row order.
 */
#include "Ploverkit/runs/terminal/TerminalGrid.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <numeric>

namespace ploverkit {

TerminalGrid::TerminalGrid(int rows, int columns)
    : rows_(std::max(rows, 1))
    , columns_(std::max(columns, 1))
    , slots_(static_cast<std::size_t>(rows_))
    , cells_(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(columns_))
    , wrapped_(static_cast<std::size_t>(rows_), 0)
    , extents_(static_cast<std::size_t>(rows_), 0) {
    // With start_ zero, ring position i holds slot i, so row r is slot r.
    std::iota(slots_.begin(), slots_.end(), 0);
}

void TerminalGrid::fill(int r, int from, int to, const GridCell& blank) {
    if (r < 0 || r >= rows_)
        return;
    from = std::clamp(from, 0, columns_);
    to = std::clamp(to, 0, columns_);
    if (from >= to)
        return;
    GridCell* cells = row(r);
    int& extent = extents_[static_cast<std::size_t>(slotOf(r))];
    if (blank.isPlainBlank()) {
        // Cells from the extent on are plain blanks already; a plain blank is all zeros.
        const int end = std::max(from, std::min(to, extent));
        std::memset(static_cast<void*>(cells + from), 0,
                    sizeof(GridCell) * static_cast<std::size_t>(end - from));
        // A fill ending before the extent leaves written cells after it, so the extent stays.
        if (to >= extent)
            extent = std::min(extent, from);
    } else {
        std::fill(cells + from, cells + to, blank);
        extent = std::max(extent, to);
    }
    // An orphaned half of a wide character just outside the range becomes a blank.
    mendBoundary(r, from);
    mendBoundary(r, to);
}

void TerminalGrid::clearRow(int r, const GridCell& blank) {
    GridCell* cells = row(r);
    int& extent = extents_[static_cast<std::size_t>(slotOf(r))];
    if (blank.isPlainBlank()) {
        // The usual blank (no character, default colours): only the written part needs it.
        std::memset(static_cast<void*>(cells), 0,
                    sizeof(GridCell) * static_cast<std::size_t>(extent));
        extent = 0;
    } else {
        // Any other blank counts as written, so the extent becomes the full width.
        std::fill(cells, cells + columns_, blank);
        extent = columns_;
    }
    setWrapped(r, false);
}

void TerminalGrid::scrollRows(int top, int bottom, int count, const GridCell& blank) {
    top = std::clamp(top, 0, rows_);
    bottom = std::clamp(bottom, 0, rows_);
    const int height = bottom - top;
    if (height <= 0 || count == 0)
        return;
    // Moving by the region's height or more leaves no old row in it, so all are cleared.
    if (std::abs(count) >= height) {
        for (int r = top; r < bottom; ++r)
            clearRow(r, blank);
        return;
    }
    // Slot numbers or start_ change below, so the row cached by narrowCellToWrite would point at
    // the wrong cells.
    cachedRow_ = -1;
    if (top == 0 && bottom == rows_) {
        // The whole screen: only the ring's start moves.
        start_ = (start_ + count + rows_) % rows_;
    } else {
        scratch_.resize(static_cast<std::size_t>(height));
        for (int i = 0; i < height; ++i)
            scratch_[static_cast<std::size_t>(i)] =
                slots_[static_cast<std::size_t>(ringIndex(top + i))];
        // A downward scroll is a left rotation by height + count: height 10, count -3 gives 7.
        const int shift = count > 0 ? count : height + count;
        std::rotate(scratch_.begin(), scratch_.begin() + shift, scratch_.end());
        for (int i = 0; i < height; ++i)
            slots_[static_cast<std::size_t>(ringIndex(top + i))] =
                scratch_[static_cast<std::size_t>(i)];
    }
    // The rows rotated in hold stale cells and are cleared: up by 3 in rows 5 to 15 clears 12 to
    // 15, down by 3 clears 5 to 8.
    const int firstNew = count > 0 ? bottom - count : top;
    const int endNew = count > 0 ? bottom : top - count;
    for (int r = firstNew; r < endNew; ++r)
        clearRow(r, blank);
}

void TerminalGrid::shiftColumns(int top, int bottom, int left, int right, int count,
                                const GridCell& blank) {
    top = std::clamp(top, 0, rows_);
    bottom = std::clamp(bottom, 0, rows_);
    left = std::clamp(left, 0, columns_);
    right = std::clamp(right, 0, columns_);
    const int width = right - left;
    if (width <= 0 || count == 0)
        return;
    const bool plainBlank = blank.isPlainBlank();
    for (int r = top; r < bottom; ++r) {
        // A shift by the width or more leaves nothing to move.
        if (std::abs(count) >= width) {
            fill(r, left, right, blank);
            continue;
        }
        // Shifting left only moves plain blanks in from the right; shifting right carries
        // written cells up to `-count` columns further.
        int& extent = extents_[static_cast<std::size_t>(slotOf(r))];
        if (!plainBlank)
            extent = std::max(extent, right);
        else if (count < 0 && extent > left)
            extent = std::max(extent, std::min(right, extent - count));
        GridCell* cells = row(r);
        if (count > 0) {
            // Cells move left by count, then the freed right-hand columns take the blank.
            std::copy(cells + left + count, cells + right, cells + left);
            std::fill(cells + right - count, cells + right, blank);
            mendBoundary(r, right - count);
        } else {
            const int n = -count;
            std::copy_backward(cells + left, cells + right - n, cells + right);
            std::fill(cells + left, cells + left + n, blank);
            mendBoundary(r, left + n);
        }
        // The region's edges may split wide characters with cells outside it.
        mendBoundary(r, left);
        mendBoundary(r, right);
    }
}

void TerminalGrid::copyRect(int top, int bottom, int left, int right, int toRow, int toColumn) {
    top = std::clamp(top, 0, rows_);
    bottom = std::clamp(bottom, top, rows_);
    left = std::clamp(left, 0, columns_);
    right = std::clamp(right, left, columns_);
    // Height and width are cut so the target stays on screen; a negative target row or column
    // copies nothing.
    const int height = std::min(bottom - top, rows_ - std::max(toRow, 0));
    const int width = std::min(right - left, columns_ - std::max(toColumn, 0));
    if (height <= 0 || width <= 0 || toRow < 0 || toColumn < 0)
        return;
    auto copyRow = [&](int i) {
        const GridCell* source = row(top + i) + left;
        GridCell* target = row(toRow + i) + toColumn;
        // What the source row has written in the rectangle lands at the target's column.
        const int written = std::clamp(extent(top + i) - left, 0, width);
        // Through scratchCells_, so a copy within one row reads all its source cells before
        // writing any.
        std::copy(source, source + width, scratchCells_.data());
        std::copy(scratchCells_.data(), scratchCells_.data() + width, target);
        if (written > 0)
            noteWritten(toRow + i, toColumn + written);
        mendBoundary(toRow + i, toColumn);
        mendBoundary(toRow + i, toColumn + width);
    };
    scratchCells_.resize(static_cast<std::size_t>(width));
    // Bottom-up when the target lies lower, so overlapping source rows are read before being
    // overwritten.
    if (toRow > top) {
        for (int i = height - 1; i >= 0; --i)
            copyRow(i);
    } else {
        for (int i = 0; i < height; ++i)
            copyRow(i);
    }
}

void TerminalGrid::resize(int rows, int columns, const GridCell& blank) {
    rows = std::max(rows, 1);
    columns = std::max(columns, 1);
    std::vector<GridCell> cells(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns),
                                blank);
    std::vector<std::uint8_t> wrapped(static_cast<std::size_t>(rows), 0);
    const bool plainBlank = blank.isPlainBlank();
    // With a non-plain blank the padding counts as written, so extents start at the full width.
    std::vector<int> extents(static_cast<std::size_t>(rows), plainBlank ? 0 : columns);
    const int keptRows = std::min(rows, rows_);
    const int keptColumns = std::min(columns, columns_);
    for (int r = 0; r < keptRows; ++r) {
        const GridCell* source = row(r);
        std::copy(source, source + keptColumns,
                  cells.begin() + static_cast<std::ptrdiff_t>(r) * columns);
        wrapped[static_cast<std::size_t>(r)] = isWrapped(r) ? 1 : 0;
        if (plainBlank)
            extents[static_cast<std::size_t>(r)] = std::min(extent(r), keptColumns);
    }
    rows_ = rows;
    columns_ = columns;
    start_ = 0;
    cachedRow_ = -1;
    slots_.resize(static_cast<std::size_t>(rows));
    std::iota(slots_.begin(), slots_.end(), 0);
    cells_ = std::move(cells);
    wrapped_ = std::move(wrapped);
    extents_ = std::move(extents);
    // A cut at the new right edge may leave a wide character's left half there.
    for (int r = 0; r < keptRows; ++r)
        mendBoundary(r, columns_);
}

bool TerminalGrid::isRowBlank(int r) const {
    const GridCell* cells = row(r);
    const TerminalStyle plain;
    // Cells from the extent on are plain blanks, so only those before it are checked.
    return std::all_of(cells, cells + extent(r),
                       [&](const GridCell& cell) { return cell.isBlank() && cell.style == plain; });
}

void TerminalGrid::mendBoundary(int r, int column) {
    GridCell* cells = row(r);
    if (column <= 0) {
        if (cells[0].isContinuation())
            cells[0].ch = GridCell::kBlank;
        return;
    }
    if (column >= columns_) {
        if (cells[columns_ - 1].isWideStart())
            cells[columns_ - 1].ch = GridCell::kBlank;
        return;
    }
    GridCell& left = cells[column - 1];
    GridCell& right = cells[column];
    // Otherwise whichever half lost its partner becomes a blank; intact pairs stay as they are.
    if (right.isContinuation() && !left.isWideStart())
        right.ch = GridCell::kBlank;
    else if (left.isWideStart() && !right.isContinuation())
        left.ch = GridCell::kBlank;
}

} // namespace ploverkit
