/*
 * Stores lines that scrolled off the screen in a compact byte form and turns them back into cells.
 * push trims trailing blanks and packs a line as a 14-byte header followed by its text, style
 * runs, wide-cell positions and cluster records. Lines are bump-allocated in blocks, and lines_
 * keeps the pointers in the order they were pushed, so the oldest line sits in the front block and
 * the newest at the end of the back block. A per-block line count lets dropOldest and popBack free
 * or rewind space from either end. readLine and restore walk a stored line with LineReader to
 * rebuild a TerminalLine or a grid row.
 */
#include "Ploverkit/runs/terminal/TerminalScrollback.h"

#include "Ploverkit/runs/terminal/TerminalUtf8.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ploverkit {

namespace {

// Lines never straddle blocks: a line larger than this gets a block of exactly its own size.
constexpr std::size_t kBlockBytes = 64 * 1024;

// A stored line: this header, then the text, the style runs (start cell and style), the
// wide cells and the clusters (cell and code point count).
struct LineHeader {
    // The cell count after trailing blanks are trimmed, capped at 0xFFFF to fit; runs, wide and
    // clusters count entries, not bytes.
    std::uint16_t cells;
    std::uint16_t runs;
    std::uint16_t wide;
    std::uint16_t clusters;
    // A 16-bit 0 or 1 at byte offset 8, so isWrapped and setWrapped can read and rewrite it in
    // place.
    std::uint16_t wrapped;
    std::uint32_t textBytes;
};
// The header is stored unpadded (five 16-bit fields, then the text size at offset 10), which is
// why push copies fields one by one instead of the struct, whose size includes padding.
constexpr std::size_t kHeaderBytes = 14;
// A run is its 16-bit start cell followed by the raw bytes of its style.
constexpr std::size_t kRunBytes = 2 + sizeof(TerminalStyle);

// The low 32 bits of low hold the cell's character; the upper half of low and all of high hold
// style bits, as push and copyPlainText read them.
struct CellWords {
    std::uint64_t low;
    std::uint64_t high;
};
static_assert(sizeof(CellWords) == sizeof(GridCell));

CellWords wordsOf(const GridCell& cell) {
    CellWords words;
    std::memcpy(&words, &cell, sizeof(words));
    return words;
}

// The low byte of each cell's character (a blank cell as a space) written at `out`, with
// the bits of all characters and of all styles ORed together: the text is right as it is
// when no style bit is set and no character has a bit above the seventh.
struct PlainCopy {
    std::uint64_t styleBits = 0;
    std::uint32_t characterBits = 0;
};

PlainCopy copyPlainText(const GridCell* cells, int count, char* out) {
    PlainCopy copy;
    int c = 0;
#if defined(__SSE2__)
    // Sixteen cells at a time: their characters gathered and narrowed to bytes, the whole
    // cells ORed together.
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i zero = _mm_setzero_si128();
    __m128i bits = zero;
    // Each cell is one 16-byte vector; the two unpacks gather the low 32 bits of a, b, c2 and d,
    // the four characters in cell order, while whole cells are ORed into bits.
    auto characters = [&](int from) { // the characters of cells from .. from + 3
        const auto* at = reinterpret_cast<const __m128i*>(cells + from);
        const __m128i a = _mm_loadu_si128(at);
        const __m128i b = _mm_loadu_si128(at + 1);
        const __m128i c2 = _mm_loadu_si128(at + 2);
        const __m128i d = _mm_loadu_si128(at + 3);
        bits = _mm_or_si128(bits, _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c2, d)));
        return _mm_unpacklo_epi64(_mm_unpacklo_epi32(a, b), _mm_unpacklo_epi32(c2, d));
    };
    for (; c + 16 <= count; c += 16) {
        // Characters of 0x80 and above come out wrong here, and are caught by the bits.
        const __m128i low = _mm_packs_epi32(characters(c), characters(c + 4));
        const __m128i high = _mm_packs_epi32(characters(c + 8), characters(c + 12));
        __m128i bytes = _mm_packus_epi16(low, high);
        // Zero bytes are turned into spaces.
        bytes = _mm_or_si128(bytes, _mm_and_si128(_mm_cmpeq_epi8(bytes, zero), space));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c), bytes);
    }
    CellWords ored;
    std::memcpy(&ored, &bits, sizeof(ored));
    // The vector OR is split like a single cell: its low 32 bits are character bits, the rest
    // style bits, and the scalar tail keeps ORing into both.
    copy.styleBits = (ored.low >> 32) | ored.high;
    copy.characterBits = static_cast<std::uint32_t>(ored.low);
#endif
    for (; c < count; ++c) {
        const CellWords words = wordsOf(cells[c]);
        const auto ch = static_cast<std::uint32_t>(words.low);
        copy.styleBits |= (words.low >> 32) | words.high;
        copy.characterBits |= ch;
        out[c] = ch == GridCell::kBlank ? ' ' : static_cast<char>(ch);
    }
    return copy;
}

template <typename T> T load(const std::byte* from) {
    T value;
    std::memcpy(&value, from, sizeof(T));
    return value;
}

LineHeader readHeader(const std::byte* line) {
    return {load<std::uint16_t>(line),     load<std::uint16_t>(line + 2),
            load<std::uint16_t>(line + 4), load<std::uint16_t>(line + 6),
            load<std::uint16_t>(line + 8), load<std::uint32_t>(line + 10)};
}

// Walks a stored line cell by cell.
class LineReader {
public:
    // The sections follow the header in the order push writes them: text, runs, wide positions,
    // then clusters at four bytes each.
    explicit LineReader(const std::byte* line)
        : header_(readHeader(line))
        , text_(reinterpret_cast<const char*>(line + kHeaderBytes))
        , textEnd_(text_ + header_.textBytes)
        , runs_(line + kHeaderBytes + header_.textBytes)
        , wide_(runs_ + header_.runs * kRunBytes)
        , clusters_(wide_ + header_.wide * 2) {}

    int cellCount() const { return header_.cells; }

    // Advances to cell `cell` (called for 0, 1, 2... in order): its style, whether it is
    // a wide character, and its code points appended to `out` (none for a right half).
    template <typename Out> void readCell(int cell, TerminalStyle& style, bool& wide, Out&& out) {
        // Every run starting at or before this cell is applied, so style carries over between
        // calls and readCell must be called for cells in increasing order.
        while (run_ < header_.runs && load<std::uint16_t>(runs_ + run_ * kRunBytes) <= cell) {
            std::memcpy(&style, runs_ + run_ * kRunBytes + 2, sizeof(TerminalStyle));
            ++run_;
        }
        wide = false;
        // The cell after a wide one is its right half and has no text of its own.
        if (continuation_) {
            continuation_ = false;
            return;
        }
        int count = 1;
        if (cluster_ < header_.clusters && load<std::uint16_t>(clusters_ + cluster_ * 4) == cell) {
            count = load<std::uint16_t>(clusters_ + cluster_ * 4 + 2);
            ++cluster_;
        }
        for (int i = 0; i < count && text_ < textEnd_; ++i)
            out(terminal_utf8::decode(text_, textEnd_));
        // Wide is checked after decoding, so the flag marks the following cell as the
        // continuation.
        if (wideIndex_ < header_.wide && load<std::uint16_t>(wide_ + wideIndex_ * 2) == cell) {
            ++wideIndex_;
            wide = true;
            continuation_ = true;
        }
    }

    bool isContinuationNext() const { return continuation_; }

private:
    LineHeader header_;
    const char* text_;
    const char* textEnd_;
    const std::byte* runs_;
    const std::byte* wide_;
    const std::byte* clusters_;
    int run_ = 0;
    int wideIndex_ = 0;
    int cluster_ = 0;
    bool continuation_ = false;
};

} // namespace

TerminalScrollback::TerminalScrollback(std::size_t capacity)
    : capacity_(capacity) {}

void TerminalScrollback::push(const GridCell* cells, int columns, bool wrapped,
                              const TerminalClusters& clusters) {
    if (capacity_ == 0)
        return;
    // Cells are read as two 64-bit words: the character with the foreground colour's
    // first bytes, then the rest of the style.
    int end = std::min(columns, 0xFFFF);
    // Trailing cells whose low word is 0 or 0x20 and whose high word is 0 are not stored; readers
    // see a shorter line, and restore fills the rest with default cells.
    while (end > 0) {
        const CellWords words = wordsOf(cells[end - 1]);
        if ((words.low | 0x20) != 0x20 || words.high != 0)
            break; // not a plain blank
        --end;
    }

    // At most four UTF-8 bytes per code point and kMaxCodePoints per cell, and at most one style
    // run per cell; the scratch buffers only grow, so later pushes reuse them.
    const std::size_t worstText =
        static_cast<std::size_t>(end) * 4 * TerminalClusters::kMaxCodePoints;
    if (scratchText_.size() < worstText)
        scratchText_.resize(worstText);
    const std::size_t worstRuns = static_cast<std::size_t>(end) * kRunBytes;
    if (scratchRuns_.size() < worstRuns)
        scratchRuns_.resize(worstRuns);
    scratchRunBytes_ = 0;
    scratchWide_.clear();
    scratchClusters_.clear();

    char* out = scratchText_.data();
    // Most lines are plain ASCII in the default style: one pass copies the characters and
    // notes whether anything else is there.
    const PlainCopy copy = copyPlainText(cells, end, out);
    // When either test fails, encodeCells rewrites the same buffer from its start, replacing the
    // plain copy.
    if (copy.styleBits == 0 && copy.characterBits < 0x80)
        out += end; // no style runs: the default style throughout
    else
        out = encodeCells(cells, end, clusters, out);
    const auto textBytes = static_cast<std::size_t>(out - scratchText_.data());
    const std::size_t runBytes = scratchRunBytes_;
    const std::size_t wideBytes = scratchWide_.size() * 2;
    // A cluster record is two 16-bit values (cell, code point count), so the vector's size gives
    // the byte count times two and the record count divided by two.
    const std::size_t clusterBytes = scratchClusters_.size() * 2;
    const std::size_t total = kHeaderBytes + textBytes + runBytes + wideBytes + clusterBytes;

    // Dropping first can return the front block's space before the new line is allocated.
    if (lines_.size() >= capacity_)
        dropOldest();
    std::byte* line = allocate(total);
    const LineHeader header{static_cast<std::uint16_t>(end),
                            static_cast<std::uint16_t>(runBytes / kRunBytes),
                            static_cast<std::uint16_t>(scratchWide_.size()),
                            static_cast<std::uint16_t>(scratchClusters_.size() / 2),
                            static_cast<std::uint16_t>(wrapped ? 1 : 0),
                            static_cast<std::uint32_t>(textBytes)};
    std::memcpy(line, &header.cells, 2);
    std::memcpy(line + 2, &header.runs, 2);
    std::memcpy(line + 4, &header.wide, 2);
    std::memcpy(line + 6, &header.clusters, 2);
    std::memcpy(line + 8, &header.wrapped, 2);
    std::memcpy(line + 10, &header.textBytes, 4);
    std::byte* at = line + kHeaderBytes;
    if (textBytes)
        std::memcpy(at, scratchText_.data(), textBytes);
    at += textBytes;
    if (runBytes)
        std::memcpy(at, scratchRuns_.data(), runBytes);
    at += runBytes;
    if (wideBytes)
        std::memcpy(at, scratchWide_.data(), wideBytes);
    at += wideBytes;
    if (clusterBytes)
        std::memcpy(at, scratchClusters_.data(), clusterBytes);
    lines_.push_back(line);
}

char* TerminalScrollback::encodeCells(const GridCell* cells, int end,
                                      const TerminalClusters& clusters, char* out) {
    // With all bits set the first cell always differs, so a line never starts without a run.
    std::uint64_t runLow = ~0ull; // no style has these bytes, so cell 0 starts a run
    std::uint64_t runHigh = ~0ull;
    for (int c = 0; c < end; ++c) {
        const CellWords words = wordsOf(cells[c]);
        // For example "ab" in one style followed by "c" in another gives two runs, at cells 0 and
        // 2.
        if ((words.low >> 32) != runLow || words.high != runHigh) {
            runLow = words.low >> 32;
            runHigh = words.high;
            const auto start = static_cast<std::uint16_t>(c);
            std::byte* const run = scratchRuns_.data() + scratchRunBytes_;
            scratchRunBytes_ += kRunBytes;
            std::memcpy(run, &start, 2);
            std::memcpy(run + 2, &cells[c].style, sizeof(TerminalStyle));
        }
        const auto ch = static_cast<std::uint32_t>(words.low);
        // Wide, cluster and continuation cells all have character values of 0x80 or above, so they
        // fall through to the checks below.
        if (ch < 0x80) {
            *out++ = ch == GridCell::kBlank ? ' ' : static_cast<char>(ch);
            continue;
        }
        const GridCell& cell = cells[c];
        // A right half writes nothing; the reader knows it from the wide position of the cell
        // before.
        if (cell.isContinuation())
            continue;
        if (cell.isWideStart())
            scratchWide_.push_back(static_cast<std::uint16_t>(c));
        if (cell.isCluster()) {
            const std::u32string_view codePoints = clusters.at(cell.value());
            // An empty cluster is stored as a plain space, with no cluster record.
            if (codePoints.empty()) {
                *out++ = ' ';
                continue;
            }
            scratchClusters_.push_back(static_cast<std::uint16_t>(c));
            scratchClusters_.push_back(static_cast<std::uint16_t>(codePoints.size()));
            for (const char32_t codePoint : codePoints)
                out = terminal_utf8::encode(codePoint, out);
        } else {
            out = terminal_utf8::encode(static_cast<char32_t>(cell.value()), out);
        }
    }

    return out;
}

std::byte* TerminalScrollback::allocate(std::size_t bytes) {
    if (blocks_.empty() || blocks_.back().capacity - blocks_.back().used < bytes) {
        // An empty back block is replaced instead of kept beside the new one.
        if (!blocks_.empty() && blocks_.back().lines == 0)
            blocks_.pop_back();
        Block block;
        block.capacity = std::max(kBlockBytes, bytes);
        block.data = std::make_unique_for_overwrite<std::byte[]>(block.capacity);
        blocks_.push_back(std::move(block));
    }
    Block& block = blocks_.back();
    std::byte* at = block.data.get() + block.used;
    block.used += bytes;
    // The count of lines in the block is what lets dropOldest and popBack tell when the block is
    // empty.
    ++block.lines;
    return at;
}

void TerminalScrollback::dropOldest() {
    lines_.pop_front();
    ++linesDropped_;
    Block& oldest = blocks_.front();
    // The oldest line always belongs to the front block; a sole block is kept and rewound for
    // reuse instead of being freed.
    if (--oldest.lines == 0) {
        if (blocks_.size() > 1)
            blocks_.pop_front();
        else
            oldest.used = 0;
    }
}

void TerminalScrollback::popBack() {
    if (lines_.empty())
        return;
    std::byte* line = lines_.back();
    lines_.pop_back();
    Block& newest = blocks_.back();
    // The newest line was the last allocation in the back block, so used rewinds to its start.
    newest.used = static_cast<std::size_t>(line - newest.data.get());
    if (--newest.lines == 0 && blocks_.size() > 1)
        blocks_.pop_back();
}

void TerminalScrollback::clear() {
    // linesDropped_ counts every line removed, whether by clear or by dropOldest.
    linesDropped_ += lines_.size();
    lines_.clear();
    blocks_.clear();
}

bool TerminalScrollback::isWrapped(std::size_t index) const {
    return load<std::uint16_t>(lines_[index] + 8) != 0;
}

void TerminalScrollback::setWrapped(std::size_t index, bool wrapped) {
    const std::uint16_t flag = wrapped ? 1 : 0;
    std::memcpy(lines_[index] + 8, &flag, 2);
}

std::string_view TerminalScrollback::text(std::size_t index) const {
    const std::byte* line = lines_[index];
    // The stored text: one byte per ASCII cell, UTF-8 for others, and nothing for right halves or
    // trimmed blanks.
    return {reinterpret_cast<const char*>(line + kHeaderBytes), load<std::uint32_t>(line + 10)};
}

TerminalLine TerminalScrollback::line(std::size_t index) const {
    TerminalLine line;
    readLine(index, line);
    return line;
}

void TerminalScrollback::readLine(std::size_t index, TerminalLine& line) const {
    LineReader reader(lines_[index]);
    // The vectors are cleared rather than replaced, so a reused TerminalLine keeps its capacity.
    line.chars.clear();
    line.cells.clear();
    line.wrapped = isWrapped(index);
    line.cells.reserve(static_cast<std::size_t>(reader.cellCount()));
    line.chars.reserve(static_cast<std::size_t>(reader.cellCount()));
    TerminalStyle style;
    for (int c = 0; c < reader.cellCount(); ++c) {
        TerminalCell cell;
        cell.charStart = static_cast<std::uint32_t>(line.chars.size());
        // The continuation flag must be read before readCell, which clears it.
        const bool continuation = reader.isContinuationNext();
        bool wide = false;
        reader.readCell(c, style, wide,
                        [&](char32_t codePoint) { line.chars.push_back(codePoint); });
        cell.style = style;
        cell.charCount = static_cast<std::uint8_t>(line.chars.size() - cell.charStart);
        // A wide character at cell 1 gives widths 1, 2, 0 for cells 0 to 2 of "a" plus that
        // character.
        cell.width = continuation ? 0 : wide ? 2 : 1;
        line.cells.push_back(cell);
    }
}

void TerminalScrollback::restore(std::size_t index, GridCell* cells, int columns,
                                 TerminalClusters& clusters) const {
    LineReader reader(lines_[index]);
    std::fill(cells, cells + columns, GridCell{});
    TerminalStyle style;
    std::u32string codePoints;
    // A line stored wider than the grid is cut at the grid's width.
    const int count = std::min(reader.cellCount(), columns);
    for (int c = 0; c < count; ++c) {
        const bool continuation = reader.isContinuationNext();
        bool wide = false;
        codePoints.clear();
        reader.readCell(c, style, wide,
                        [&](char32_t codePoint) { codePoints.push_back(codePoint); });
        GridCell& cell = cells[c];
        cell.style = style;
        if (continuation) {
            cell.ch = GridCell::kWideContinuation;
            continue;
        }
        // One code point is stored directly; two or more are interned, and if interning returns
        // kNone only the first code point is kept.
        std::uint32_t ch = codePoints.empty() ? GridCell::kBlank : codePoints.front();
        if (codePoints.size() > 1) {
            const std::uint32_t id = clusters.intern(codePoints);
            if (id != TerminalClusters::kNone)
                ch = GridCell::kClusterFlag | id;
        }
        cell.ch = wide ? (ch | GridCell::kWideFlag) : ch;
    }
    // A wide character whose right half was cut off by a narrower grid becomes a blank in its own
    // style.
    if (count > 0 && cells[count - 1].isWideStart())
        cells[count - 1].ch = GridCell::kBlank;
}

} // namespace ploverkit
