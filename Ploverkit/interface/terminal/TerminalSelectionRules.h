#pragma once

#include "Ploverkit/runs/terminal/TerminalTypes.h"

#include <functional>
#include <optional>
#include <vector>

namespace ploverkit {

// What a double and a triple click select, and the lines a link or a line of the program
// spans when the terminal wrapped it. Lines are numbered as the view numbers them (from
// the oldest scroll-back line); a line the view does not have is empty.
namespace TerminalSelectionRules {

// Lines of a wrapped line, at most this many on either side of the one asked about.
inline constexpr int kWrappedRowsEachWay = 32;

struct WrappedLine {
    int firstLine = 0; // the number of lines.front()
    std::vector<TerminalLine> lines;
};
// The line of the program that line `line` belongs to: the lines before it that wrap into
// it and the lines it wraps into.
WrappedLine wrappedLineAround(int line, const std::function<TerminalLine(int)>& lineAt);

// A range of cells, both ends included.
struct CellRange {
    int firstLine = 0;
    int firstColumn = 0;
    int lastLine = 0;
    int lastColumn = 0;
};

// Letters, digits and the characters of paths and web addresses.
bool isWordCharacter(char32_t character);
// The word under the cell (across wrapped lines), or the cell alone when it holds none.
CellRange wordAt(const WrappedLine& wrapped, int line, int column);
// The whole wrapped line, to the last column of its last line.
CellRange wholeLine(const WrappedLine& wrapped, int columns);

// The cells from `first` up to (not including) `end` of `line` that a selection over them
// takes in: a wide character that it reaches into at either side is taken whole, as it is
// copied and highlighted.
struct ColumnSpan {
    int first = 0;
    int end = 0;
};
ColumnSpan wholeCharacters(const TerminalLine& line, int first, int end);

// Whether the cells from `first` up to (not including) `end` show the same in both lines:
// the same characters, widths and looks. A blank inside a line reads the same as a space
// and cells past a line's end as plain blanks, so a line compares equal to itself after it
// moved into the scroll-back.
bool showSame(const TerminalLine& a, const TerminalLine& b, int first, int end);

} // namespace TerminalSelectionRules
} // namespace ploverkit
