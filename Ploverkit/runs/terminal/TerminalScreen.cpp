#include "Ploverkit/runs/terminal/TerminalScreen.h"

#include "Ploverkit/base/MainThread.h"
#include "Ploverkit/runs/terminal/TerminalColors.h"
#include "Ploverkit/runs/terminal/TerminalScreenContainer.h"

#include <QPointer>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vterm.h>

namespace ploverkit {

namespace {

QSizeF& startingCellSize() {
    static QSizeF size = TerminalScreen::kHeadlessCellSize;
    return size;
}

std::function<void()>& bellHandler() {
    static std::function<void()> handler;
    return handler;
}

int cellsFor(double points, double cell, int maximum) {
    return std::clamp(static_cast<int>(std::floor(points / cell)), 1, maximum);
}

// The columns of a view `points` wide: text keeps clear of the right edge, where the
// scroll bar shows.
int columnsFor(double points, double cell) {
    return cellsFor(points - TerminalScreen::kRightMargin, cell, TerminalScreen::kMaxColumns);
}

// C1 controls written as UTF-8 characters (U+0080 to U+009F, the bytes C2 80 to C2 9F).
// libvterm would print each as a glyph of width -1, moving the cursor left, off the row at
// its start; each is shown as U+FFFD instead, like other bytes that cannot be shown.
void replaceEncodedC1Controls(std::string& text) {
    auto isC1 = [&](std::size_t at) {
        return at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[at + 1]) <= 0x9F;
    };
    std::size_t at = text.find('\xC2');
    while (at != std::string::npos && !isC1(at))
        at = text.find('\xC2', at + 1);
    if (at == std::string::npos)
        return;
    std::string replaced(text, 0, at);
    for (; at < text.size(); ++at) {
        if (text[at] == '\xC2' && isC1(at)) {
            replaced += "\xEF\xBF\xBD";
            ++at;
        } else {
            replaced += text[at];
        }
    }
    text = std::move(replaced);
}

// Pasted text as it is typed: line ends as Return, and every other control (C0, DEL and
// C1) as a space, as xterm does, so a paste cannot send keys or sequences to the program,
// nor end a bracketed paste early, whatever it holds.
QString typedPaste(QStringView text) {
    QString typed;
    typed.reserve(text.size());
    for (qsizetype at = 0; at < text.size(); ++at) {
        const char16_t c = text[at].unicode();
        if (c == u'\r' && at + 1 < text.size() && text[at + 1] == u'\n')
            continue; // CR LF is one line end
        if (c == u'\n' || c == u'\r')
            typed += u'\r';
        else if (c == u'\t' || !(c < 0x20 || (c >= 0x7F && c <= 0x9F)))
            typed += QChar(c);
        else
            typed += u' ';
    }
    return typed;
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
    , columns_(columnsFor(viewSize_.width(), cellSize_.width()))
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
    PLOVERKIT_ASSERT_MAIN_THREAD();
    if (bytes.isEmpty())
        return;
    // libvterm keeps half a character in its decoder across writes, controls and escape
    // sequences, with a decoder chosen by how each run of text starts: a character cut at a
    // chunk's end would show as U+FFFD, and a stray half could later join another byte into
    // a character of width -1. So it is only ever given whole, valid UTF-8: an unfinished
    // character waits for the next chunk and ill-formed bytes become U+FFFD here. Every
    // write to libvterm then starts and ends between characters, which its text decoding
    // also relies on to stay inside its on-stack array.
    std::string text =
        utf8_.decode(std::string_view(bytes.data(), static_cast<std::size_t>(bytes.size())));
    replaceEncodedC1Controls(text);
    if (!text.empty()) {
        write(text);
        noteUnfinishedSequence(text);
    }
    finishOperation();
}

void TerminalScreen::noteUnfinishedSequence(std::string_view written) {
    if (tracker_.isReadingText()) {
        unfinishedSequence_.clear();
        return;
    }
    // Every sequence and string starts with ESC, which also abandons any before it.
    const std::size_t start = written.rfind('\x1b');
    if (start != std::string_view::npos) {
        unfinishedSequence_.clear();
        written.remove_prefix(start);
    } else if (unfinishedSequence_.empty()) {
        return;
    }
    // Controls act inside a sequence when they arrive; written again they would act twice.
    for (const char c : written) {
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\x1b')
            unfinishedSequence_ += c;
    }
    // A longer one (a long string) starts again as the same kind of sequence or string,
    // so that the rest of it is still not read as text.
    if (unfinishedSequence_.size() > kMaxUnfinishedSequence)
        unfinishedSequence_.resize(static_cast<unsigned char>(unfinishedSequence_[1]) < 0x80 ? 2
                                                                                             : 1);
}

void TerminalScreen::setBellHandler(std::function<void()> handler) {
    bellHandler() = std::move(handler);
}

// ---- size ----

QSizeF TerminalScreen::defaultCellSize() {
    return startingCellSize();
}

void TerminalScreen::setDefaultCellSize(QSizeF size) {
    if (size.width() > 0.0 && size.height() > 0.0)
        startingCellSize() = size;
}

void TerminalScreen::setViewSize(QSizeF size) {
    PLOVERKIT_ASSERT_MAIN_THREAD();
    if (!(size.width() > 0.0 && size.height() > 0.0))
        return;
    viewSize_ = size;
    resize(columnsFor(size.width(), cellSize_.width()),
           cellsFor(size.height(), cellSize_.height(), kMaxRows));
}

void TerminalScreen::setCellSize(QSizeF size) {
    PLOVERKIT_ASSERT_MAIN_THREAD();
    if (!(size.width() > 0.0 && size.height() > 0.0))
        return;
    cellSize_ = size;
    resize(columnsFor(viewSize_.width(), size.width()),
           cellsFor(viewSize_.height(), size.height(), kMaxRows));
}

void TerminalScreen::resize(int columns, int rows) {
    PLOVERKIT_ASSERT_MAIN_THREAD();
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
    // theirs again when told of the new size); the cursor stays where it was. The reset
    // abandons any sequence or string the program's output stopped in, so that one is
    // started again after it, for the program's next output to finish.
    VTermPos cursor;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_.get()), &cursor);
    const QByteArray reset = "\x1b[r\x1b[" + QByteArray::number(cursor.row + 1) + ';' +
                             QByteArray::number(cursor.col + 1) + 'H';
    write(std::string_view(reset.constData(), static_cast<std::size_t>(reset.size())));
    if (!unfinishedSequence_.empty())
        write(unfinishedSequence_);
}

void TerminalScreen::write(std::string_view bytes) {
    guard_.filter(
        bytes, [this](const char* data, std::size_t length) { feedParser(data, length); },
        [this] { endRepeatSequence(); });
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
    TerminalLine line;
    readVisibleLine(row, line);
    return line;
}

void TerminalScreen::readVisibleLine(int row, TerminalLine& line) const {
    const TerminalGrid& grid = activeGrid();
    line.chars.clear();
    line.cells.clear();
    line.wrapped = false;
    if (row < 0 || row >= grid.rows())
        return;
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
}

bool TerminalScreen::visibleLineEquals(int row, const TerminalLine& line) const {
    // What readVisibleLine would make of the row, compared as it is read.
    const TerminalGrid& grid = activeGrid();
    if (row < 0 || row >= grid.rows())
        return line.cells.empty() && line.chars.empty() && !line.wrapped;
    if (line.wrapped != grid.isWrapped(row) ||
        line.cells.size() != static_cast<std::size_t>(grid.columns()))
        return false;
    const GridCell* cells = grid.row(row);
    const int extent = grid.extent(row);
    std::size_t chars = 0;
    for (int c = 0; c < extent; ++c) {
        const GridCell& source = cells[c];
        const TerminalCell& cell = line.cells[static_cast<std::size_t>(c)];
        if (cell.charStart != chars || !(cell.style == source.style))
            return false;
        if (source.isContinuation()) {
            if (cell.width != 0 || cell.charCount != 0)
                return false;
            continue;
        }
        if (cell.width != (source.isWideStart() ? 2 : 1))
            return false;
        if (source.isCluster()) {
            const std::u32string_view cluster = clusters_.at(source.value());
            if (line.cellText(cell) != cluster)
                return false;
        } else if (source.ch == GridCell::kBlank) {
            if (cell.charCount != 0)
                return false;
        } else if (cell.charCount != 1 || chars >= line.chars.size() ||
                   line.chars[chars] != static_cast<char32_t>(source.value())) {
            return false;
        }
        chars += cell.charCount;
    }
    if (chars != line.chars.size())
        return false;
    static const TerminalStyle kPlain{};
    for (std::size_t c = static_cast<std::size_t>(extent); c < line.cells.size(); ++c) {
        const TerminalCell& cell = line.cells[c];
        if (cell.charCount != 0 || cell.width != 1 || !(cell.style == kPlain) ||
            cell.charStart != chars)
            return false;
    }
    return true;
}

TerminalLine TerminalScreen::scrollbackLine(int index) const {
    TerminalLine line;
    readScrollbackLine(index, line);
    return line;
}

void TerminalScreen::readScrollbackLine(int index, TerminalLine& line) const {
    if (index < 0 || static_cast<std::size_t>(index) >= scrollback_.size()) {
        line.chars.clear();
        line.cells.clear();
        line.wrapped = false;
        return;
    }
    scrollback_.readLine(static_cast<std::size_t>(index), line);
}

void TerminalScreen::clearScrollback() {
    PLOVERKIT_ASSERT_MAIN_THREAD();
    dropScrollback();
    finishOperation();
}

void TerminalScreen::dropScrollback() {
    scrollback_.clear();
    if (wrapRow_ < 0)
        wrapPending_ = false;
    dirty_ = true;
}

TerminalRgb TerminalScreen::resolveColor(const TerminalColor& color, bool isForeground) {
    return TerminalColors::resolve(color, isForeground);
}

TerminalRgb TerminalScreen::paletteColor(int index) {
    return TerminalColors::kPalette[static_cast<std::size_t>(std::clamp(index, 0, 15))];
}

// ---- keys ----

void TerminalScreen::sendCharacter(char32_t character, VTermModifier modifiers) {
    PLOVERKIT_ASSERT_MAIN_THREAD();
    vterm_keyboard_unichar(vt_.get(), static_cast<std::uint32_t>(character), modifiers);
    finishOperation();
}

void TerminalScreen::sendKey(VTermKey key, VTermModifier modifiers) {
    PLOVERKIT_ASSERT_MAIN_THREAD();
    const qsizetype before = pendingInput_.size();
    vterm_keyboard_key(vt_.get(), key, modifiers);
    // libvterm types the keypad's Enter as LF while the keypad is in its normal mode;
    // terminals send CR, as for Return.
    if (key == VTERM_KEY_KP_ENTER && pendingInput_.endsWith('\n') &&
        pendingInput_.size() - before <= 2)
        pendingInput_[pendingInput_.size() - 1] = '\r';
    finishOperation();
}

void TerminalScreen::paste(QStringView text) {
    PLOVERKIT_ASSERT_MAIN_THREAD();
    if (text.isEmpty())
        return;
    vterm_keyboard_start_paste(vt_.get());
    pendingInput_ += typedPaste(text).toUtf8();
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
