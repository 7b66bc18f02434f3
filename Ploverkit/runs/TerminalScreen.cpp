#include "Ploverkit/runs/TerminalScreen.h"

#include "Ploverkit/runs/TerminalColors.h"
#include "Ploverkit/runs/TerminalScreenContainer.h"

#include <QPointer>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vterm.h>

namespace ploverkit {

namespace {

std::function<void()>& bellHandler() {
    static std::function<void()> handler;
    return handler;
}

int cellsFor(double points, double cell, int maximum) {
    return std::clamp(static_cast<int>(std::floor(points / cell)), 1, maximum);
}

// The bytes at the end of `data` that start a UTF-8 character without finishing it (as
// libvterm reads UTF-8: lead bytes up to 0xFD, for sequences of up to six bytes).
std::size_t unfinishedCharacterLength(std::string_view data) {
    std::size_t continuations = 0;
    while (continuations < data.size() && continuations < 5 &&
           (static_cast<unsigned char>(data[data.size() - 1 - continuations]) & 0xC0) == 0x80)
        ++continuations;
    if (continuations == data.size())
        return 0;
    const auto lead = static_cast<unsigned char>(data[data.size() - 1 - continuations]);
    const std::size_t needed = lead >= 0xFC && lead <= 0xFD   ? 5
                               : lead >= 0xF8 && lead <= 0xFB ? 4
                               : lead >= 0xF0 && lead <= 0xF7 ? 3
                               : lead >= 0xE0 && lead <= 0xEF ? 2
                               : lead >= 0xC0 && lead <= 0xDF ? 1
                                                              : 0;
    return continuations < needed ? continuations + 1 : 0;
}

// C1 controls written as UTF-8 characters (U+0080 to U+009F, the bytes C2 80 to C2 9F).
// libvterm would print each as a glyph of width -1, moving the cursor left, off the row at
// its start. Each is shown as U+FFFD instead, like other bytes that cannot be shown: a
// whole character in its place leaves the decoding of the bytes around it as it was.
bool isEncodedC1Control(std::string_view data, std::size_t at) {
    return static_cast<unsigned char>(data[at]) == 0xC2 && at + 1 < data.size() &&
           static_cast<unsigned char>(data[at + 1]) >= 0x80 &&
           static_cast<unsigned char>(data[at + 1]) <= 0x9F;
}

bool containsEncodedC1Control(std::string_view data) {
    for (std::size_t at = data.find('\xC2'); at != std::string_view::npos;
         at = data.find('\xC2', at + 1)) {
        if (isEncodedC1Control(data, at))
            return true;
    }
    return false;
}

std::string replacingEncodedC1Controls(std::string_view data) {
    std::string out;
    out.reserve(data.size() + data.size() / 2);
    for (std::size_t at = 0; at < data.size(); ++at) {
        if (isEncodedC1Control(data, at)) {
            out += "\xEF\xBF\xBD";
            ++at;
        } else {
            out += data[at];
        }
    }
    return out;
}

void chopTrailingSpaces(QString& line) {
    qsizetype end = line.size();
    while (end > 0 && line.at(end - 1) == u' ')
        --end;
    line.truncate(end);
}

} // namespace

void TerminalScreen::VTermDeleter::operator()(VTerm* vt) const {
    vterm_free(vt);
}

TerminalScreen::TerminalScreen(QObject* parent)
    : QObject(parent)
    , viewSize_(TerminalScreenContainer::lastSize())
    , columns_(cellsFor(viewSize_.width(), cellSize_.width(), kMaxColumns))
    , rows_(cellsFor(viewSize_.height(), cellSize_.height(), kMaxRows))
    , normal_(rows_, columns_)
    , alternate_(rows_, columns_) {
    vt_.reset(vterm_new(rows_, columns_));
    attachToTerminal();
    dirty_ = false;
    pendingInput_.clear();
}

TerminalScreen::~TerminalScreen() = default;

void TerminalScreen::feed(QByteArrayView bytes) {
    if (bytes.isEmpty())
        return;
    std::string_view data(bytes.data(), static_cast<std::size_t>(bytes.size()));
    // A character that a chunk ends in the middle of waits for the rest of it: libvterm
    // would decode the two parts apart and show neither.
    std::string joined;
    if (!heldBytes_.empty()) {
        joined.reserve(heldBytes_.size() + data.size());
        joined.append(heldBytes_).append(data);
        heldBytes_.clear();
        data = joined;
    }
    const std::size_t unfinished = unfinishedCharacterLength(data);
    heldBytes_.assign(data.substr(data.size() - unfinished));
    data.remove_suffix(unfinished);
    std::string replaced;
    if (containsEncodedC1Control(data)) {
        replaced = replacingEncodedC1Controls(data);
        data = replaced;
    }
    if (!data.empty())
        write(data);
    finishOperation();
}

void TerminalScreen::setBellHandler(std::function<void()> handler) {
    bellHandler() = std::move(handler);
}

// ---- size ----

void TerminalScreen::setViewSize(QSizeF size) {
    if (!(size.width() > 0.0 && size.height() > 0.0))
        return;
    viewSize_ = size;
    resize(cellsFor(size.width(), cellSize_.width(), kMaxColumns),
           cellsFor(size.height(), cellSize_.height(), kMaxRows));
}

void TerminalScreen::setCellSize(QSizeF size) {
    if (!(size.width() > 0.0 && size.height() > 0.0))
        return;
    cellSize_ = size;
    resize(cellsFor(viewSize_.width(), size.width(), kMaxColumns),
           cellsFor(viewSize_.height(), size.height(), kMaxRows));
}

void TerminalScreen::resize(int columns, int rows) {
    columns = std::clamp(columns, 1, kMaxColumns);
    rows = std::clamp(rows, 1, kMaxRows);
    if (columns == columns_ && rows == rows_)
        return;
    if (rows < rows_)
        dropScrollRegion();
    vterm_set_size(vt_.get(), rows, columns);
    finishOperation();
}

void TerminalScreen::dropScrollRegion() {
    // libvterm 0.1.4 keeps a scroll region's top row when the screen becomes shorter than
    // it, and scrolling such a region then writes outside libvterm's own memory. So a
    // shorter screen starts without a region, as xterm's does (full-screen programs set
    // theirs again when told of the new size); the cursor stays where it was.
    VTermPos cursor;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_.get()), &cursor);
    const QByteArray reset = "\x1b[r\x1b[" + QByteArray::number(cursor.row + 1) + ';' +
                             QByteArray::number(cursor.col + 1) + 'H';
    write(std::string_view(reset.constData(), static_cast<std::size_t>(reset.size())));
}

void TerminalScreen::write(std::string_view bytes) {
    guard_.filter(
        bytes, [this](const char* data, std::size_t length) { feedParser(data, length); },
        [this] { return lastGlyphHasWidth_; });
}

// ---- reading ----

QString TerminalScreen::rowText(const TerminalGrid& grid, int row) const {
    QString line;
    const GridCell* cells = grid.row(row);
    const int extent = grid.extent(row);
    for (int c = 0; c < extent; ++c) {
        const GridCell& cell = cells[c];
        if (cell.isContinuation())
            continue;
        if (cell.ch == GridCell::kBlank) {
            line += u' ';
        } else if (cell.isCluster()) {
            for (const char32_t codePoint : clusters_.at(cell.value()))
                line += QStringView(QChar::fromUcs4(codePoint));
        } else {
            line += QStringView(QChar::fromUcs4(static_cast<char32_t>(cell.value())));
        }
    }
    line.append(QString(grid.columns() - extent, u' ')); // the plain blanks after the extent
    return line;
}

QString TerminalScreen::text() const {
    QString text;
    auto append = [&text](QString line, bool wrapped) {
        if (!wrapped) {
            chopTrailingSpaces(line);
            line += u'\n';
        }
        text += line;
    };
    for (std::size_t i = 0; i < scrollback_.size(); ++i) {
        const std::string_view utf8 = scrollback_.text(i);
        append(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())),
               scrollback_.isWrapped(i));
    }
    for (int r = 0; r < normal_.rows(); ++r)
        append(rowText(normal_, r), normal_.isWrapped(r));
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    text.truncate(end);
    return text;
}

TerminalLine TerminalScreen::visibleLine(int row) const {
    const TerminalGrid& grid = activeGrid();
    TerminalLine line;
    if (row < 0 || row >= grid.rows())
        return line;
    line.wrapped = grid.isWrapped(row);
    line.cells.reserve(static_cast<std::size_t>(grid.columns()));
    const GridCell* cells = grid.row(row);
    const int extent = grid.extent(row);
    for (int c = 0; c < extent; ++c) {
        const GridCell& source = cells[c];
        TerminalCell cell;
        cell.charStart = static_cast<std::uint32_t>(line.chars.size());
        cell.style = source.style;
        if (source.isContinuation()) {
            cell.width = 0;
        } else {
            if (source.isCluster())
                line.chars += clusters_.at(source.value());
            else if (source.ch != GridCell::kBlank)
                line.chars += static_cast<char32_t>(source.value());
            cell.width = source.isWideStart() ? 2 : 1;
        }
        cell.charCount = static_cast<std::uint8_t>(line.chars.size() - cell.charStart);
        line.cells.push_back(cell);
    }
    // The plain blanks after the extent.
    TerminalCell blank;
    blank.charStart = static_cast<std::uint32_t>(line.chars.size());
    line.cells.resize(static_cast<std::size_t>(grid.columns()), blank);
    return line;
}

TerminalLine TerminalScreen::scrollbackLine(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= scrollback_.size())
        return {};
    return scrollback_.line(static_cast<std::size_t>(index));
}

void TerminalScreen::clearScrollback() {
    scrollback_.clear();
    if (wrapRow_ < 0)
        wrapPending_ = false;
    dirty_ = true;
    finishOperation();
}

TerminalRgb TerminalScreen::resolveColor(const TerminalColor& color, bool isForeground) {
    return TerminalColors::resolve(color, isForeground);
}

TerminalRgb TerminalScreen::paletteColor(int index) {
    return TerminalColors::kPalette[static_cast<std::size_t>(std::clamp(index, 0, 15))];
}

// ---- keys ----

void TerminalScreen::sendCharacter(char32_t character, VTermModifier modifiers) {
    vterm_keyboard_unichar(vt_.get(), static_cast<std::uint32_t>(character), modifiers);
    finishOperation();
}

void TerminalScreen::sendKey(VTermKey key, VTermModifier modifiers) {
    vterm_keyboard_key(vt_.get(), key, modifiers);
    finishOperation();
}

void TerminalScreen::paste(QStringView text) {
    if (text.isEmpty())
        return;
    // Line ends are typed as Return; a pasted end-of-paste mark could let the text out
    // of a bracketed paste, so it is removed.
    QString typed = text.toString();
    typed.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
    typed.replace(u'\n', u'\r');
    typed.remove(QStringLiteral("\x1b[201~"));
    vterm_keyboard_start_paste(vt_.get());
    pendingInput_ += typed.toUtf8();
    vterm_keyboard_end_paste(vt_.get());
    finishOperation();
}

// ---- delivering ----

void TerminalScreen::finishOperation() {
    const QPointer<TerminalScreen> alive(this);
    const bool changedNow = std::exchange(dirty_, false);
    const bool resized = std::exchange(resizePending_, false);
    const bool bell = std::exchange(bellPending_, false);
    const QByteArray input = std::exchange(pendingInput_, QByteArray());
    if (changedNow || resized)
        Q_EMIT changed();
    if (resized && alive)
        terminalDidResize(columns_, rows_);
    if (!input.isEmpty() && alive)
        deliverInput(input);
    if (bell && alive)
        ringBell();
}

void TerminalScreen::deliverInput(const QByteArray& bytes) {
    if (const auto callback = onInput)
        callback(bytes);
}

void TerminalScreen::terminalDidResize(int columns, int rows) {
    if (const auto callback = onResize)
        callback(columns, rows);
}

void TerminalScreen::ringBell() {
    if (const auto handler = bellHandler())
        handler();
}

} // namespace ploverkit
