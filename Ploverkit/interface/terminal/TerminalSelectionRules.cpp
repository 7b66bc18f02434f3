#include "Ploverkit/interface/terminal/TerminalSelectionRules.h"

#include <QChar>
#include <algorithm>
#include <string_view>

namespace ploverkit::TerminalSelectionRules {

WrappedLine wrappedLineAround(int line, const std::function<TerminalLine(int)>& lineAt) {
    WrappedLine wrapped;
    int first = line;
    for (int step = 0; step < kWrappedRowsEachWay && first > 0 && lineAt(first - 1).wrapped; ++step)
        --first;
    wrapped.firstLine = first;
    for (int number = first; number < line; ++number)
        wrapped.lines.push_back(lineAt(number));
    wrapped.lines.push_back(lineAt(line));
    for (int step = 0; step < kWrappedRowsEachWay && wrapped.lines.back().wrapped; ++step)
        wrapped.lines.push_back(lineAt(line + step + 1));
    return wrapped;
}

bool isWordCharacter(char32_t character) {
    // The characters of paths, web addresses and options, as other terminals' defaults
    // take them; quotes, brackets and blanks end a word.
    static constexpr std::u32string_view kPathCharacters = U"-_./~:?#@%&+=!$*,;";
    if (character == 0)
        return false;
    if (character < 0x80)
        return QChar::isLetterOrNumber(character) ||
               kPathCharacters.find(character) != std::u32string_view::npos;
    return QChar::isLetterOrNumber(character) || QChar::isMark(character);
}

namespace {

struct Place {
    int line = 0; // index into WrappedLine::lines
    int column = 0;
    int width = 1;
};

// Double clicks take a run of word characters or of blanks; any other character alone.
enum class CellClass { Word, Blank, Other };

// The cells of the wrapped line in order, without the right halves of wide characters, and
// the class of each.
struct CellRun {
    std::vector<Place> places;
    std::vector<CellClass> classes;
};

CellRun cellsOf(const WrappedLine& wrapped) {
    CellRun run;
    for (std::size_t index = 0; index < wrapped.lines.size(); ++index) {
        const TerminalLine& line = wrapped.lines[index];
        for (std::size_t column = 0; column < line.cells.size(); ++column) {
            const TerminalCell& cell = line.cells[column];
            if (cell.width == 0)
                continue;
            const std::u32string_view text = line.cellText(cell);
            run.places.push_back(
                {static_cast<int>(index), static_cast<int>(column), std::max<int>(1, cell.width)});
            run.classes.push_back(cell.charCount == 0 || text.front() == U' ' ? CellClass::Blank
                                  : isWordCharacter(text.front())             ? CellClass::Word
                                                                              : CellClass::Other);
        }
    }
    return run;
}

bool endsSentence(const WrappedLine& wrapped, Place place) {
    const TerminalLine& line = wrapped.lines[static_cast<std::size_t>(place.line)];
    const std::u32string_view text =
        line.cellText(line.cells[static_cast<std::size_t>(place.column)]);
    return !text.empty() &&
           std::u32string_view(U".,;:!?").find(text.front()) != std::u32string_view::npos;
}

} // namespace

CellRange wordAt(const WrappedLine& wrapped, int line, int column) {
    const int index = line - wrapped.firstLine;
    const CellRange alone{line, column, line, column};
    if (index < 0 || static_cast<std::size_t>(index) >= wrapped.lines.size())
        return alone;
    const CellRun run = cellsOf(wrapped);
    // The cell asked about, or the wide character whose right half it is; past the end
    // of what the line holds there are only blanks.
    std::size_t at = run.places.size();
    for (std::size_t i = 0; i < run.places.size(); ++i) {
        const Place place = run.places[i];
        if (place.line == index && place.column <= column && column < place.column + place.width)
            at = i;
    }
    if (at == run.places.size() || run.classes[at] == CellClass::Other)
        return alone;
    const CellClass kind = run.classes[at];
    std::size_t first = at;
    while (first > 0 && run.classes[first - 1] == kind)
        --first;
    std::size_t last = at;
    while (last + 1 < run.places.size() && run.classes[last + 1] == kind)
        ++last;
    // A full stop or comma after a word belongs to the sentence, unless it was clicked.
    while (kind == CellClass::Word && last > at && endsSentence(wrapped, run.places[last]))
        --last;
    const Place from = run.places[first];
    const Place to = run.places[last];
    return {wrapped.firstLine + from.line, from.column, wrapped.firstLine + to.line,
            to.column + to.width - 1};
}

CellRange wholeLine(const WrappedLine& wrapped, int columns) {
    const int lastIndex = static_cast<int>(wrapped.lines.size()) - 1;
    return {wrapped.firstLine, 0, wrapped.firstLine + std::max(0, lastIndex),
            std::max(0, columns - 1)};
}

ColumnSpan wholeCharacters(const TerminalLine& line, int first, int end) {
    const auto cells = static_cast<int>(line.cells.size());
    auto widthAt = [&](int column) {
        return column >= 0 && column < cells ? line.cells[static_cast<std::size_t>(column)].width
                                             : 1;
    };
    // A right half (no width) belongs to the wide character before it.
    if (first > 0 && widthAt(first) == 0)
        --first;
    if (end > first && widthAt(end - 1) == 2)
        ++end;
    return {first, end};
}

bool showSame(const TerminalLine& a, const TerminalLine& b, int first, int end) {
    static const TerminalCell kPlainBlank;
    auto cellOf = [](const TerminalLine& line, int column) -> const TerminalCell& {
        return column < static_cast<int>(line.cells.size())
                   ? line.cells[static_cast<std::size_t>(column)]
                   : kPlainBlank;
    };
    auto textOf = [](const TerminalLine& line, const TerminalCell& cell) {
        const std::u32string_view text =
            cell.charCount == 0 ? std::u32string_view() : line.cellText(cell);
        return text.empty() && cell.width == 1 ? std::u32string_view(U" ") : text;
    };
    for (int column = std::max(0, first); column < end; ++column) {
        const TerminalCell& cellA = cellOf(a, column);
        const TerminalCell& cellB = cellOf(b, column);
        if (cellA.width != cellB.width || !(cellA.style == cellB.style) ||
            textOf(a, cellA) != textOf(b, cellB))
            return false;
    }
    return true;
}

} // namespace ploverkit::TerminalSelectionRules
