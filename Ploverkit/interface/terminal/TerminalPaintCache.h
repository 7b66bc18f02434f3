#pragma once

#include "Ploverkit/runs/terminal/TerminalTypes.h"

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace ploverkit {

// What the terminal view showed at its last paint, row by row, so that a repaint for new
// output covers only the rows that changed. The lines are kept buffers: a paint reads each
// row it paints into the row's own line, which then stays as what that row shows.
class TerminalPaintCache {
public:
    // What every row depends on besides its cells; a change of any of it repaints all.
    struct ViewState {
        int columns = 0;
        int rows = 0;
        int scrollOffset = 0;
        int scrollbackCount = 0;
        bool alternateScreen = false;
        bool reversed = false;
        bool focused = false;
        friend bool operator==(const ViewState&, const ViewState&) = default;
    };
    // Where the cursor was drawn, in rows of the view (none when it was not drawn).
    struct CursorState {
        std::optional<int> row;
        int column = 0;
        TerminalCursor::Shape shape = TerminalCursor::Shape::Block;
        friend bool operator==(const CursorState&, const CursorState&) = default;
    };
    // Whether row `row` still shows what `painted` holds.
    using RowMatcher = std::function<bool(int row, const TerminalLine& painted)>;

    // The line a paint reads row `row` into.
    TerminalLine& lineForRow(int row);
    // After a paint: which rows it painted whole (others may show a mix and count as
    // unknown) and the state it painted with. A paint of some rows only shows that state
    // when it is the state already shown, or the one changedRows() gave those rows for;
    // otherwise the rows it left out may show another, and everything counts as changed
    // (the answer is false).
    void notePainted(int row, bool whole);
    bool notePaintedState(const ViewState& view, const CursorState& cursor, bool wholeView);
    // Everything counts as changed until painted again.
    void forget();

    // The rows that show something else now than what was painted; nothing when all of
    // them do (or what was painted is not known).
    std::optional<std::vector<int>> changedRows(const ViewState& view, const CursorState& cursor,
                                                const RowMatcher& matches);

    static bool sameLine(const TerminalLine& a, const TerminalLine& b);

private:
    std::vector<TerminalLine> lines_;
    std::vector<bool> known_;
    std::optional<ViewState> paintedView_;
    CursorState paintedCursor_;
    // The state the rows last given by changedRows() are to be painted with.
    std::optional<std::pair<ViewState, CursorState>> planned_;
};

} // namespace ploverkit
