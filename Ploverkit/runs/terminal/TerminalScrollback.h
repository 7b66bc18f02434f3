#pragma once

#include "Ploverkit/runs/terminal/TerminalClusters.h"
#include "Ploverkit/runs/terminal/TerminalGrid.h"
#include "Ploverkit/runs/terminal/TerminalTypes.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string_view>
#include <vector>

namespace ploverkit {

// The lines that scrolled off the top of the normal screen, oldest first, up to a fixed
// number of lines. A line is kept compactly: its text as UTF-8 up to the last cell that
// shows anything, its styles as runs, and short lists of the wide characters and the
// combining clusters. Lines are packed back to back into large blocks, so pushing a line
// allocates nothing most of the time and dropping the oldest lines frees whole blocks.
class TerminalScrollback {
public:
    explicit TerminalScrollback(std::size_t capacity);

    std::size_t size() const { return lines_.size(); }
    std::size_t capacity() const { return capacity_; }
    // How many lines have left from the oldest end, by the cap or by clearing, since the
    // scroll-back was made. Line `index` is the (linesDropped() + index)-th line ever kept,
    // so a reader can tell its lines apart from the ones that took their places.
    std::uint64_t linesDropped() const { return linesDropped_; }

    // Appends one row of the grid, dropping the oldest line when full.
    void push(const GridCell* cells, int columns, bool wrapped, const TerminalClusters& clusters);
    // Removes the newest line.
    void popBack();
    void clear();

    bool isWrapped(std::size_t index) const;
    void setWrapped(std::size_t index, bool wrapped);

    // The line's text as UTF-8, one character per cell (a blank cell is a space).
    std::string_view text(std::size_t index) const;
    // The line decoded for painting.
    TerminalLine line(std::size_t index) const;
    // The same into a line whose buffers are reused.
    void readLine(std::size_t index, TerminalLine& into) const;
    // Writes the line into a grid row of `columns` cells (cut or padded with blanks).
    void restore(std::size_t index, GridCell* cells, int columns, TerminalClusters& clusters) const;

private:
    struct Block {
        std::unique_ptr<std::byte[]> data;
        std::size_t capacity = 0;
        std::size_t used = 0;
        std::size_t lines = 0;
    };

    // Writes the text of cells [0, end) at `out` and notes their style runs, wide
    // characters and clusters; returns the end of the text.
    char* encodeCells(const GridCell* cells, int end, const TerminalClusters& clusters, char* out);
    void dropOldest();
    std::byte* allocate(std::size_t bytes);

    std::size_t capacity_;
    std::uint64_t linesDropped_ = 0;
    std::deque<Block> blocks_;
    std::deque<std::byte*> lines_;

    // Reused while encoding, so a push allocates nothing once warmed up.
    std::vector<char> scratchText_;
    std::vector<std::byte> scratchRuns_; // room for a run per cell; the first
    std::size_t scratchRunBytes_ = 0;    // scratchRunBytes_ are in use
    std::vector<std::uint16_t> scratchWide_;
    std::vector<std::uint16_t> scratchClusters_; // pairs: cell, code point count
};

} // namespace ploverkit
