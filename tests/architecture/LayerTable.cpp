#include "LayerTable.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <iterator>
#include <optional>

namespace ploverkit {

namespace {

std::string_view trimmed(std::string_view text) {
    // The cast to unsigned char keeps std::isspace defined for bytes above 127, such as those of
    // UTF-8 text.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// Lowers each byte on its own, so header names match whatever their case: "Qt" and "May include"
// become "qt" and "may include".
std::string lowercase(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

// Drops every backtick, so a cell written as `Ploverkit/base` reads as Ploverkit/base.
std::string withoutBackticks(std::string_view text) {
    std::string result;
    std::copy_if(text.begin(), text.end(), std::back_inserter(result),
                 [](char c) { return c != '`'; });
    return result;
}

// The cells of a Markdown table row, or nothing when the line is not one.
std::optional<std::vector<std::string>> rowCells(std::string_view line) {
    // Trimming first also removes a carriage return, so rows of a text with CRLF line ends still
    // parse.
    line = trimmed(line);
    if (line.empty() || line.front() != '|')
        return std::nullopt;
    line.remove_prefix(1);
    // The closing bar is optional: "| a | `b` |" and "| a | `b`" both give the cells "a" and "b".
    if (!line.empty() && line.back() == '|')
        line.remove_suffix(1);
    std::vector<std::string> cells;
    std::size_t start = 0;
    while (true) {
        const std::size_t bar = line.find('|', start);
        // On the last cell bar is npos, and substr clamps the huge length to the end of the line.
        cells.emplace_back(trimmed(withoutBackticks(line.substr(start, bar - start))));
        if (bar == std::string_view::npos)
            return cells;
        start = bar + 1;
    }
}

std::vector<std::string> listItems(std::string_view cell) {
    std::vector<std::string> items;
    // "none" in any case means an empty list.
    if (lowercase(trimmed(cell)) == "none")
        return items;
    std::size_t start = 0;
    // Using <= visits the piece after a final comma; empty pieces are skipped, so "Core, Widgets,"
    // gives "Core" and "Widgets", and an empty cell gives no item.
    while (start <= cell.size()) {
        const std::size_t comma = std::min(cell.find(',', start), cell.size());
        const std::string_view item = trimmed(cell.substr(start, comma - start));
        if (!item.empty())
            items.emplace_back(item);
        start = comma + 1;
    }
    return items;
}

std::string folderWithoutStar(std::string folder) {
    if (folder.ends_with("/*"))
        folder.resize(folder.size() - 2);
    while (folder.ends_with('/'))
        folder.pop_back();
    return folder;
}

std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> result;
    std::size_t start = 0;
    // A final newline adds no empty line, and an empty text gives no lines.
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        result.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

// count is the header's cell count, which every row must match; the other fields are column
// indexes.
struct Columns {
    std::size_t count = 0;
    std::size_t layer = 0, folders = 0, mayInclude = 0, qt = 0;
};

std::optional<Columns> headerColumns(const std::vector<std::string>& cells) {
    std::optional<std::size_t> layer, folders, mayInclude, qt;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const std::string name = lowercase(cells[i]);
        if (name == "layer")
            layer = i;
        else if (name == "folders")
            folders = i;
        else if (name == "may include")
            mayInclude = i;
        else if (name == "qt")
            qt = i;
    }
    // Extra columns are allowed. If a name repeats, its last column is the one used.
    if (!layer || !folders || !mayInclude || !qt)
        return std::nullopt;
    return Columns{cells.size(), *layer, *folders, *mayInclude, *qt};
}

} // namespace

const Layer* LayerTable::layerOf(std::string_view path) const {
    const Layer* best = nullptr;
    std::size_t bestLength = 0;
    for (const Layer& layer : layers) {
        for (const std::string& folder : layer.folders) {
            // The path must go on past the folder with a '/', so "Ploverkit/base" holds neither
            // "Ploverkit/baseline/x.h" nor itself.
            const bool inside = path.size() > folder.size() && path.starts_with(folder) &&
                                path[folder.size()] == '/';
            // With folders "Ploverkit" and "Ploverkit/runs", the path "Ploverkit/runs/x.h" goes to
            // the second (14 > 9). On equal lengths the earlier layer stays, because the test is
            // strict.
            if (inside && folder.size() > bestLength) {
                best = &layer;
                bestLength = folder.size();
            }
        }
    }
    return best;
}

const Layer* LayerTable::layerNamed(std::string_view name) const {
    const auto found = std::find_if(layers.begin(), layers.end(),
                                    [&](const Layer& layer) { return layer.name == name; });
    // Exact, case-sensitive match; the pointer stays valid only while layers is not changed.
    return found == layers.end() ? nullptr : &*found;
}

Expected<LayerTable, std::string> parseLayerTable(std::string_view markdown) {
    const std::vector<std::string_view> textLines = lines(markdown);
    std::size_t index = 0;
    std::optional<Columns> columns;
    // Rows before the header, including other tables, are passed over. The loop's ++ leaves index
    // on the line after the header.
    for (; index < textLines.size() && !columns; ++index) {
        if (const auto cells = rowCells(textLines[index]))
            columns = headerColumns(*cells);
    }
    if (!columns)
        return unexpected(
            std::string("There is no table with the columns layer, folders, may include and Qt."));
    // This line is skipped unread, whatever it holds.
    ++index; // the row of dashes under the header

    LayerTable table;
    for (; index < textLines.size(); ++index) {
        const auto cells = rowCells(textLines[index]);
        // The first line that is not a row, such as a blank line, ends the table.
        if (!cells)
            break;
        if (cells->size() != columns->count)
            return unexpected("The row “" + std::string(trimmed(textLines[index])) + "” has " +
                              std::to_string(cells->size()) + " cells where the header has " +
                              std::to_string(columns->count) + ".");
        Layer layer;
        layer.name = (*cells)[columns->layer];
        for (std::string& folder : listItems((*cells)[columns->folders]))
            layer.folders.push_back(folderWithoutStar(std::move(folder)));
        for (std::string& name : listItems((*cells)[columns->mayInclude]))
            layer.mayInclude.insert(std::move(name));
        for (std::string& module : listItems((*cells)[columns->qt]))
            layer.qtModules.insert(std::move(module));
        // A folders cell of "none" counts as no folder here.
        if (layer.name.empty() || layer.folders.empty())
            return unexpected("The row “" + std::string(trimmed(textLines[index])) +
                              "” names no layer or no folder.");
        // Checked before the push, so the second row with a name is the one reported.
        if (table.layerNamed(layer.name))
            return unexpected("The layer " + layer.name + " has two rows.");
        table.layers.push_back(std::move(layer));
    }

    // A misspelt name would forbid nothing and so pass unnoticed.
    for (const Layer& layer : table.layers) {
        // Runs only after every row is read, so a layer may name one whose row comes later.
        for (const std::string& name : layer.mayInclude) {
            if (!table.layerNamed(name))
                return unexpected("The layer " + layer.name + " may include " + name +
                                  ", which is no layer of the table.");
        }
    }
    return table;
}

} // namespace ploverkit
