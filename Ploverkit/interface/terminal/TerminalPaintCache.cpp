/*
 * Keeps, for each row, the line last painted there and whether that paint covered the row whole,
 * along with the view and cursor state of that paint. A repaint asks changedRows() which rows to
 * redraw, reads each one into lineForRow(), marks it with notePainted(), and then confirms the
 * state with notePaintedState(). The plan that changedRows() records lets a paint of some rows
 * count as showing the new state. forget() drops what is known, so the next query returns nothing
 * and a full paint follows.
 */
#include "Ploverkit/interface/terminal/TerminalPaintCache.h"

#include <algorithm>

namespace ploverkit {

TerminalLine& TerminalPaintCache::lineForRow(int row) {
    // A negative row folds onto row 0; the vectors grow on demand, and new rows count as not
    // known.
    const auto index = static_cast<std::size_t>(std::max(0, row));
    if (index >= lines_.size()) {
        lines_.resize(index + 1);
        known_.resize(index + 1, false);
    }
    return lines_[index];
}

void TerminalPaintCache::notePainted(int row, bool whole) {
    lineForRow(row);
    // lineForRow() has just grown known_ to cover this row.
    known_[static_cast<std::size_t>(row)] = whole;
}

bool TerminalPaintCache::notePaintedState(const ViewState& view, const CursorState& cursor,
                                          bool wholeView) {
    // A paint of some rows shows the new state only if that state is the one already painted or
    // the one changedRows() planned; otherwise the rows left out may show another state.
    const bool shown = wholeView ||
                       (paintedView_ && *paintedView_ == view && paintedCursor_ == cursor) ||
                       (planned_ && planned_->first == view && planned_->second == cursor);
    // A plan serves only one paint.
    planned_.reset();
    if (!shown) {
        forget();
        return false;
    }
    paintedView_ = view;
    paintedCursor_ = cursor;
    return true;
}

void TerminalPaintCache::forget() {
    paintedView_.reset();
    planned_.reset();
    // The lines stay allocated for reuse; only the known flags are cleared.
    std::fill(known_.begin(), known_.end(), false);
}

std::optional<std::vector<int>> TerminalPaintCache::changedRows(const ViewState& view,
                                                                const CursorState& cursor,
                                                                const RowMatcher& matches) {
    // A different view state changes every row, so no list is given.
    if (!paintedView_ || !(*paintedView_ == view))
        return std::nullopt;
    std::vector<int> changed;
    for (int row = 0; row < view.rows; ++row) {
        const auto index = static_cast<std::size_t>(row);
        // Rows never painted whole are redrawn without asking the matcher.
        bool differs = index >= known_.size() || !known_[index];
        if (!differs)
            differs = !matches(row, lines_[index]);
        if (differs)
            changed.push_back(row);
    }
    if (!(cursor == paintedCursor_)) {
        // A moved or reshaped cursor repaints the row it left and the row it is on, when they lie
        // inside the view. Example: rows {2, 5} with cursor rows 5 and 7 give {2, 5, 7} after sort
        // and unique.
        for (const std::optional<int>& row : {paintedCursor_.row, cursor.row}) {
            if (row && *row >= 0 && *row < view.rows)
                changed.push_back(*row);
        }
        std::sort(changed.begin(), changed.end());
        changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    }
    // When every row has changed, returning nothing asks for a full paint, and no plan is kept.
    if (static_cast<int>(changed.size()) == view.rows)
        return std::nullopt;
    // Lets notePaintedState() accept a paint of just these rows.
    planned_.emplace(view, cursor);
    return changed;
}

bool TerminalPaintCache::sameLine(const TerminalLine& a, const TerminalLine& b) {
    // Compares the text, then each cell's place in the text, its width and its style.
    if (a.wrapped != b.wrapped || a.chars != b.chars || a.cells.size() != b.cells.size())
        return false;
    return std::equal(a.cells.begin(), a.cells.end(), b.cells.begin(),
                      [](const TerminalCell& x, const TerminalCell& y) {
                          return x.charStart == y.charStart && x.charCount == y.charCount &&
                                 x.width == y.width && x.style == y.style;
                      });
}

} // namespace ploverkit
