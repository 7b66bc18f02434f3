/*
 * Paints a TerminalScreen's scroll-back and live lines in a widget and turns keys, the wheel and
 * the mouse into input for the program, scrolling, selections and opened links. Each screen has at
 * most one view, made by `of` and owned by a child object of the screen. The screen's changed
 * signal runs screenChanged, which moves the stored line numbers of the selection, hovered link
 * and last click when lines leave the scroll-back, drops a selection whose cells changed, and asks
 * for a paced repaint. repaintNow asks the paint cache which rows differ, and paintEvent reads
 * each asked-for row into the cache and paints it. Lines are numbered from the oldest scroll-back
 * line, and scrollOffset_ counts how far the view stands back from the live screen.
 */
#include "Ploverkit/interface/terminal/TerminalView.h"

#include "Ploverkit/interface/style/InterfaceFonts.h"
#include "Ploverkit/interface/style/Palette.h"
#include "Ploverkit/interface/style/Pasteboard.h"
#include "Ploverkit/interface/terminal/TerminalKeys.h"
#include "Ploverkit/runs/terminal/TerminalColors.h"
#include "Ploverkit/runs/terminal/TerminalScreen.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyleHints>
#include <QWheelEvent>
#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <utility>

namespace ploverkit {

namespace {

// The name `existing` looks the owner up by, among the screen's direct children only.
const QString kOwnerName = QStringLiteral("ploverkitTerminalViewOwner");

// Keeps a screen's view alive exactly as long as the screen: a child object of the screen.
class TerminalViewOwner final : public QObject {
public:
    // With the screen as its Qt parent, the owner is deleted with the screen, and its unique_ptr
    // deletes the view with it.
    TerminalViewOwner(TerminalScreen& screen, std::unique_ptr<TerminalView> view)
        : QObject(&screen)
        , view_(std::move(view)) {
        setObjectName(kOwnerName);
    }
    TerminalView* view() const { return view_.get(); }

private:
    std::unique_ptr<TerminalView> view_;
};

// One opener for all views, made on first use; setLinkOpener replaces it for every view at once.
// An empty function makes openPendingLink open nothing.
std::function<void(const QUrl&)>& linkOpener() {
    static std::function<void(const QUrl&)> opener = [](const QUrl& url) {
        QDesktopServices::openUrl(url);
    };
    return opener;
}

QColor toColor(TerminalRgb rgb) {
    return QColor(rgb.red, rgb.green, rgb.blue);
}

// Built once from the TerminalColors background components, read as fractions of full intensity by
// fromRgbF.
const QColor& backgroundColor() {
    static const QColor color =
        QColor::fromRgbF(TerminalColors::kBackgroundRed, TerminalColors::kBackgroundGreen,
                         TerminalColors::kBackgroundBlue);
    return color;
}

QString toQString(std::u32string_view text) {
    return QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size()));
}

// The colours of a cell as painted: inverse video (the cell's own and the whole screen's)
// swaps them.
struct CellColors {
    TerminalRgb foreground;
    TerminalRgb background;
};

// Bold text in one of the eight ANSI colours takes its bright form, as in xterm; faint text
// is drawn halfway to its background, concealed text in its background.
CellColors colorsOf(const TerminalStyle& style, bool screenReversed) {
    TerminalColor foreground = style.foreground;
    // Only indexed colours 0 to 7 are brightened: bold red at index 1 becomes index 9. Direct RGB
    // colours and indices 8 and up stay as they are.
    if (style.bold() && foreground.kind == TerminalColor::Kind::Indexed && foreground.index < 8)
        foreground.index = static_cast<std::uint8_t>(foreground.index + 8);
    // The second argument is true for the foreground and false for the background, so each default
    // colour resolves on its own side.
    CellColors colors{TerminalScreen::resolveColor(foreground, true),
                      TerminalScreen::resolveColor(style.background, false)};
    // Comparing the two flags makes them cancel: an inverse cell on a reversed screen shows its
    // colours unswapped.
    if (style.inverse() != screenReversed)
        std::swap(colors.foreground, colors.background);
    // This runs after the swap, so concealed text takes the background actually painted under it.
    if (style.concealed()) {
        colors.foreground = colors.background;
    } else if (style.dim()) {
        // Rounds halfway values up: a foreground red of 200 over a background red of 51 gives (200
        // + 51 + 1) / 2 = 126.
        auto half = [](std::uint8_t a, std::uint8_t b) {
            return static_cast<std::uint8_t>((int(a) + int(b) + 1) / 2);
        };
        colors.foreground = {half(colors.foreground.red, colors.background.red),
                             half(colors.foreground.green, colors.background.green),
                             half(colors.foreground.blue, colors.background.blue)};
    }
    return colors;
}

} // namespace

// The caller gets a reference and never owns the view; a second call for the same screen returns
// the same view.
TerminalView& TerminalView::of(TerminalScreen& screen) {
    if (TerminalView* view = existing(screen))
        return *view;
    auto* owner =
        new TerminalViewOwner(screen, std::unique_ptr<TerminalView>(new TerminalView(screen)));
    return *owner->view();
}

// Returns null until `of` has made a view for this screen.
TerminalView* TerminalView::existing(const TerminalScreen& screen) {
    const auto* owner =
        screen.findChild<TerminalViewOwner*>(kOwnerName, Qt::FindDirectChildrenOnly);
    return owner ? owner->view() : nullptr;
}

QFont TerminalView::terminalFont() {
    return InterfaceFonts::monospaced(InterfaceFonts::kTerminal);
}

// The advance of 'M' is the width of every cell in the monospaced face; the height is rounded up,
// so 17.3 becomes 18.
QSizeF TerminalView::measuredCellSize() {
    const QFontMetricsF metrics(terminalFont());
    // Whole pixels high, so rows of backgrounds meet without seams.
    return {metrics.horizontalAdvance(QLatin1Char('M')), std::ceil(metrics.height())};
}

void TerminalView::setLinkOpener(std::function<void(const QUrl&)> opener) {
    linkOpener() = std::move(opener);
}

// mouse_ and scrollBar_ are built here from the screen and the view; the cell size, fonts and
// counters below are set before any paint or change signal can reach the view.
TerminalView::TerminalView(TerminalScreen& screen)
    : screen_(screen)
    , font_(terminalFont())
    , mouse_(screen)
    , scrollBar_(*this) {
    setObjectName(QStringLiteral("terminalView"));
    // Ctrl+letter and Ctrl+punctuation belong to the program while the view has focus.
    setProperty("ploverkitProgramKeys", true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_InputMethodEnabled);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setCursor(Qt::IBeamCursor);
    // Kerning would move glyphs by pairs, and text painted in runs must keep each character on its
    // own cell.
    font_.setKerning(false);
    // Four faces indexed by bit 0 for bold and bit 1 for italic: 0 plain, 1 bold, 2 italic, 3 bold
    // italic. setLook and flushText compute the same index.
    for (std::size_t variant = 0; variant < fonts_.size(); ++variant) {
        fonts_[variant] = font_;
        fonts_[variant].setBold(variant & 1);
        fonts_[variant].setItalic(variant & 2);
    }

    const QFontMetricsF metrics(font_);
    cellSize_ = measuredCellSize();
    glyphs_.setFonts(fonts_, cellSize_.width());
    // Centres the font's own height in the rounded-up cell: with a metrics height of 17.3 in an
    // 18-pixel cell, the baseline sits ascent + 0.35 below the top.
    ascent_ = metrics.ascent() + (cellSize_.height() - metrics.height()) / 2;
    TerminalScreen::setDefaultCellSize(cellSize_);
    screen.setCellSize(cellSize_);
    resize(screen.viewSize().toSize());
    // The counters screenChanged compares against; seeding them here makes the first change count
    // only lines that arrived after the view was made.
    knownScrollback_ = screen.scrollbackCount();
    knownDropped_ = screen.scrollbackLinesDropped();

    // Both timers fire once. repaintTimer_ paces repaints, and linkTimer_ delays opening a clicked
    // link until a second click could no longer follow.
    repaintTimer_.setSingleShot(true);
    connect(&repaintTimer_, &QTimer::timeout, this, &TerminalView::repaintNow);
    linkTimer_.setSingleShot(true);
    connect(&linkTimer_, &QTimer::timeout, this, &TerminalView::openPendingLink);
    connect(&screen, &TerminalScreen::changed, this, &TerminalView::screenChanged);
}

TerminalView::~TerminalView() = default;

// ---- following the screen ----

void TerminalView::screenChanged() {
    const int count = screen_.scrollbackCount();
    // Lines that left the scroll-back's oldest end (at its cap, or cleared) and lines it
    // gained at its newest end (fewer when lines went back to a taller screen).
    const std::uint64_t dropped = screen_.scrollbackLinesDropped();
    // The dropped counter only grows, so the difference is the number of lines lost since the last
    // change. It is capped at INT_MAX / 4 so the int arithmetic that follows cannot overflow.
    const int gone =
        static_cast<int>(std::min<std::uint64_t>(dropped - knownDropped_, INT_MAX / 4));
    // At the cap, five new lines leave the count at 1000 and raise the dropped counter by five:
    // gone is 5 and added is 1000 - 1000 + 5 = 5.
    const int added = count - knownScrollback_ + gone;
    knownDropped_ = dropped;
    knownScrollback_ = count;
    if (gone > 0) {
        // A highlight moves with its text even where the rows' cells stay the same (the
        // same line printed again and again at the scroll-back's cap).
        if (selection_ || hoveredLink_)
            paintCache_.forget();
        // Shifts the stored line numbers back so they still name the same text; places that fall
        // below zero are dropped.
        moveLinePlaces(-gone);
    }
    // As in xterm, a selection ends when the program changes what it covers (the primary
    // selection keeps what was selected): it never stands over text it didn't select.
    if (selection_ && selectedCellsChanged())
        clearSelection();
    // Keep showing the same lines while new ones arrive below, also at the cap.
    if (scrollOffset_ > 0)
        scrollOffset_ = std::clamp(scrollOffset_ + added, 0, count);
    // The alternate screen has no scroll-back to stand in, so the view always shows it live.
    if (screen_.isAlternateScreenActive())
        scrollOffset_ = 0;
    scheduleRepaint();
}

// The flag records that something is still to be shown; a timer already running will show it. The
// wait is the rest of the interval since the last paint: with a 20 ms interval and a paint 5 ms
// ago, it waits 15 ms; before any paint it waits 0.
void TerminalView::scheduleRepaint() {
    needsRepaint_ = true;
    if (repaintTimer_.isActive())
        return;
    const qint64 since =
        sinceRepaint_.isValid() ? sinceRepaint_.elapsed() : kRepaintIntervalMilliseconds;
    repaintTimer_.start(
        static_cast<int>(std::max<qint64>(0, kRepaintIntervalMilliseconds - since)));
}

void TerminalView::repaintNow() {
    // A paint since the timer was set may already have shown the change, or have come
    // too recently for another.
    if (!needsRepaint_)
        return;
    const qint64 since =
        sinceRepaint_.isValid() ? sinceRepaint_.elapsed() : kRepaintIntervalMilliseconds;
    // Too soon after a paint that came in between: wait out the rest of the interval instead of
    // painting now.
    if (since < kRepaintIntervalMilliseconds) {
        repaintTimer_.start(static_cast<int>(kRepaintIntervalMilliseconds - since));
        return;
    }
    // Only the rows that show something new, when the rest stays as it was.
    const int first = firstShownLine();
    // The callback tells whether a row still shows what was painted there. Live rows are compared
    // by the screen itself, and scroll-back rows are read into the reused compareLine_ buffer
    // first.
    const auto changed = paintCache_.changedRows(
        viewState(), cursorState(), [this, first](int row, const TerminalLine& painted) {
            const int scrollback = screen_.scrollbackCount();
            if (first + row >= scrollback)
                return screen_.visibleLineEquals(first + row - scrollback, painted);
            readShownLine(first + row, compareLine_);
            return TerminalPaintCache::sameLine(compareLine_, painted);
        });
    // No answer from the cache means it cannot tell row by row, so the whole view is repainted.
    if (!changed) {
        update();
        return;
    }
    // Nothing differs from what is on screen, so no paint is needed.
    if (changed->empty()) {
        needsRepaint_ = false;
        return;
    }
    QRegion rows;
    for (const int row : *changed)
        rows += rowRect(row);
    // Asked for; what changes from now on until that paint asks again.
    needsRepaint_ = false;
    update(rows);
}

// The row height is a whole number of pixels, because measuredCellSize rounds it up. With a
// 500-pixel view, 18-pixel rows and 27 rows, the last row spans from 468 to 500, so the pixels
// below the grid are painted too.
QRect TerminalView::rowRect(int row) const {
    const int rowHeight = static_cast<int>(cellSize_.height());
    // The last row also covers what is left below it.
    const int bottom = row == screen_.rows() - 1 ? height() : (row + 1) * rowHeight;
    return QRect(0, row * rowHeight, width(), bottom - row * rowHeight);
}

// Everything that changes the look of every row at once; the paint cache compares it with the
// state of the last paint.
TerminalPaintCache::ViewState TerminalView::viewState() const {
    return {screen_.columns(),
            screen_.rows(),
            scrollOffset_,
            screen_.scrollbackCount(),
            screen_.isAlternateScreenActive(),
            screen_.isReverseVideo(),
            hasFocus()};
}

TerminalPaintCache::CursorState TerminalView::cursorState() const {
    const TerminalCursor cursor = screen_.cursor();
    // The screen's cursor row counts from the top of the live screen; scrolling back pushes it
    // down the view. Row 20 of 24 with an offset of 5 lands at row 25, below the view, and the row
    // stays unset.
    const int row = cursor.row + scrollOffset_;
    TerminalPaintCache::CursorState state;
    if (cursor.visible && row < screen_.rows())
        state.row = row;
    state.column = cursor.column;
    state.shape = cursor.shape;
    return state;
}

// Returns to the live output, as keys, typed text and pastes do, and repaints the whole view.
void TerminalView::showFollowingOutput() {
    if (scrollOffset_ == 0)
        return;
    scrollOffset_ = 0;
    update();
}

// Positive counts go back into the scroll-back. The offset is kept from 0 to the scroll-back
// count, and a move that changes nothing paints nothing.
void TerminalView::scrollLines(int lines) {
    if (screen_.isAlternateScreenActive())
        return;
    const int offset = std::clamp(scrollOffset_ + lines, 0, screen_.scrollbackCount());
    if (offset == scrollOffset_)
        return;
    scrollOffset_ = offset;
    update();
}

// ---- lines and cells ----

int TerminalView::firstShownLine() const {
    return screen_.scrollbackCount() - scrollOffset_;
}

// Fills the caller's buffer instead of returning a new line.
void TerminalView::readShownLine(int line, TerminalLine& into) const {
    const int scrollback = screen_.scrollbackCount();
    if (line < scrollback)
        screen_.readScrollbackLine(line, into); // a negative line reads as empty
    else
        screen_.readVisibleLine(line - scrollback, into);
}

// Returns a copy. Numbers below zero or past the live screen give an empty line, which
// wrappedLineAround takes as the edge of a wrapped line.
TerminalLine TerminalView::lineAt(int line) const {
    const int scrollback = screen_.scrollbackCount();
    if (line < 0)
        return {};
    if (line < scrollback)
        return screen_.scrollbackLine(line);
    if (line - scrollback < screen_.rows())
        return screen_.visibleLine(line - scrollback);
    return {};
}

// Points outside the grid map to the nearest edge cell: y = -3 lands on row 0. The result is a
// view line number, not a row.
TerminalView::CellPosition TerminalView::cellAt(QPointF point) const {
    const int row = std::clamp(static_cast<int>(std::floor(point.y() / cellSize_.height())), 0,
                               std::max(0, screen_.rows() - 1));
    const int column = std::clamp(static_cast<int>(std::floor(point.x() / cellSize_.width())), 0,
                                  std::max(0, screen_.columns() - 1));
    return {firstShownLine() + row, column};
}

std::optional<QUrl> TerminalView::linkAt(QPointF point) const {
    const auto link = linkAtCell(cellAt(point));
    if (!link)
        return std::nullopt;
    return link->url;
}

TerminalSelectionRules::WrappedLine TerminalView::wrappedLineAround(int line) const {
    return TerminalSelectionRules::wrappedLineAround(line,
                                                     [this](int number) { return lineAt(number); });
}

std::optional<TerminalView::FoundLink> TerminalView::linkAtCell(CellPosition cell) const {
    const TerminalSelectionRules::WrappedLine wrapped = wrappedLineAround(cell.line);
    // linkAcross works on the wrapped line's own lines, numbered from 0, and its result is turned
    // back into view line numbers by adding firstLine. endColumn later serves as the underline's
    // right edge, so it lies one past the link's last cell.
    const auto span =
        TerminalScreen::linkAcross(wrapped.lines, cell.line - wrapped.firstLine, cell.column);
    if (!span)
        return std::nullopt;
    return FoundLink{span->url,
                     HoveredLink{{wrapped.firstLine + span->firstLine, span->firstColumn},
                                 {wrapped.firstLine + span->lastLine, span->endColumn}}};
}

// Each stored place is moved, and the lambda reports whether it still names a line. When the
// anchor falls off, the head is not moved, but the selection and the drag are dropped anyway.
void TerminalView::moveLinePlaces(int lines) {
    auto move = [lines](CellPosition& place) {
        place.line += lines;
        return place.line >= 0;
    };
    if (selection_ && !(move(selection_->anchor) && move(selection_->head))) {
        // Its text is gone: never let it stand over other text.
        resetSelection();
        pressCell_.reset();
        isSelecting_ = false;
    }
    if (pressCell_ && !move(*pressCell_))
        pressCell_.reset();
    if (hoveredLink_ && !(move(hoveredLink_->first) && move(hoveredLink_->end)))
        hoveredLink_.reset();
    // A last click whose line left the scroll-back cannot be continued, so the next click counts
    // as a first one.
    if (!move(lastClickCell_))
        clickCount_ = 0;
}

// The pointer's row on the live screen, clamped to the screen's rows, which is what mouse reports
// to the program need.
int TerminalView::liveRowAt(QPointF point) const {
    const int row = static_cast<int>(std::floor(point.y() / cellSize_.height())) - scrollOffset_;
    return std::clamp(row, 0, std::max(0, screen_.rows() - 1));
}

// ---- painting ----

bool TerminalView::isInTerminalFace(char32_t character) {
    // Printable ASCII is taken without a lookup; control characters below space are never drawn in
    // runs.
    if (character < 0x7F)
        return character >= 0x20;
    const auto known = inFace_.find(character);
    if (known != inFace_.end())
        return known->second;
    // Text in runs must keep to the cells: only the face's own glyphs, one cell wide.
    const QFontMetricsF metrics(fonts_[0]);
    // A character counts as the face's only when the plain face has a glyph for it and its advance
    // matches the cell width to within 0.01 pixel. Answers are cached in inFace_.
    const bool fits =
        metrics.inFontUcs4(character) &&
        std::abs(metrics.horizontalAdvance(toQString(std::u32string_view(&character, 1))) -
                 cellSize_.width()) < 0.01;
    inFace_.emplace(character, fits);
    return fits;
}

// Skips setting the painter's font or pen when the last call already set them. paintEvent resets
// the cached values, so the first call of each paint always sets both.
void TerminalView::setLook(QPainter& painter, const TerminalStyle& style, TerminalRgb foreground) {
    const int font = (style.bold() ? 1 : 0) | (style.italic() ? 2 : 0);
    if (font != paintFont_) {
        painter.setFont(fonts_[static_cast<std::size_t>(font)]);
        paintFont_ = font;
    }
    if (!paintPen_ || *paintPen_ != foreground) {
        painter.setPen(toColor(foreground));
        paintPen_ = foreground;
    }
}

void TerminalView::paintEvent(QPaintEvent* event) {
    // sinceRepaint_ is what scheduleRepaint and repaintNow pace against.
    ++paintCount_;
    sinceRepaint_.restart();
    const QRegion& region = event->region();
    const bool wholeView = region.intersected(rect()) == QRegion(rect());
    // A paint of some rows leaves the others as they were: a change that came after they
    // were asked for is still to be shown.
    if (wholeView)
        needsRepaint_ = false;
    paintFont_ = -1;
    paintPen_.reset();
    QPainter painter(this);
    const bool reversed = screen_.isReverseVideo();
    // The default background is filled once here, so paintLine only fills runs of other colours.
    // Under reverse video it is the foreground colour.
    painter.fillRect(event->rect(),
                     reversed ? toColor(TerminalColors::kForeground) : backgroundColor());
    const int first = firstShownLine();
    const int rows = screen_.rows();
    for (int row = 0; row < rows; ++row) {
        const QRect rect = rowRect(row);
        if (!region.intersects(rect))
            continue;
        // The row's buffer belongs to the paint cache, so what is painted stays there for later
        // comparison; notePainted learns whether the whole row was inside the region.
        TerminalLine& line = paintCache_.lineForRow(row);
        readShownLine(first + row, line);
        paintLine(painter, line, first + row, row * cellSize_.height());
        paintCache_.notePainted(row, region.intersected(rect) == QRegion(rect));
    }
    paintCursor(painter, region);
    // Tells the scroll bar the first shown line, the rows, the total number of lines and whether
    // the view follows the output.
    scrollBar_.setPosition(first, rows, screen_.scrollbackCount() + rows, scrollOffset_ == 0);
    scrollBar_.paint(painter);
    if (!paintCache_.notePaintedState(viewState(), cursorState(), wholeView))
        scheduleRepaint(); // the rows left out may show another cursor or look
}

void TerminalView::paintLine(QPainter& painter, const TerminalLine& line, int lineNumber,
                             double y) {
    const bool reversed = screen_.isReverseVideo();
    // A line with more cells than the screen has columns is cut at the screen's width.
    const int columns = std::min<int>(static_cast<int>(line.cells.size()), screen_.columns());
    const double cellWidth = cellSize_.width();
    const int top = static_cast<int>(y);
    const int height = static_cast<int>(cellSize_.height());
    // Rounding each edge from its column gives neighbouring runs the same pixel boundary, so no
    // gap or overlap appears between them.
    auto xOf = [&](int column) { return static_cast<int>(std::lround(column * cellWidth)); };
    const TerminalRgb defaultBackground =
        reversed ? TerminalColors::kForeground : TerminalColors::kBackground;

    // Backgrounds, in runs of one colour.
    int runStart = 0;
    TerminalRgb runColor = defaultBackground;
    // Runs in the default colour are skipped because paintEvent already filled them.
    auto flushBackground = [&](int end) {
        if (end > runStart && runColor != defaultBackground)
            painter.fillRect(QRect(xOf(runStart), top, xOf(end) - xOf(runStart), height),
                             toColor(runColor));
    };
    // The last style and its colours are kept, so colorsOf runs again only where the style
    // changes.
    TerminalStyle lastStyle = line.cells.empty() ? TerminalStyle{} : line.cells[0].style;
    CellColors lastColors = colorsOf(lastStyle, reversed);
    for (int column = 0; column < columns; ++column) {
        if (!(line.cells[column].style == lastStyle)) {
            lastStyle = line.cells[column].style;
            lastColors = colorsOf(lastStyle, reversed);
        }
        const TerminalRgb color = lastColors.background;
        if (color != runColor) {
            flushBackground(column);
            runStart = column;
            runColor = color;
        }
    }
    flushBackground(columns);

    // Text: characters the terminal face has, in runs of one look; anything else (wide
    // characters, clusters, glyphs from other faces) cell by cell at its place. Blanks
    // draw nothing unless they are underlined or struck through.
    QString& run = paintRun_;
    run.truncate(0);
    int textStart = 0;
    // flushText cuts trailing blanks back to runEnd: a run "ab  " that starts at column 3 ends
    // with runEnd 5, so it is cut to "ab".
    int runEnd = 0; // after the last cell that shows something
    TerminalStyle runStyle;
    TerminalRgb runForeground;
    auto drawDecorations = [&](const TerminalStyle& style, double left, double right) {
        if (style.underline() != 0)
            painter.drawLine(QPointF(left, y + ascent_ + 1.5), QPointF(right, y + ascent_ + 1.5));
        if (style.strike())
            painter.drawLine(QPointF(left, y + ascent_ * 0.68), QPointF(right, y + ascent_ * 0.68));
        if (style.overline())
            painter.drawLine(QPointF(left, y + 0.5), QPointF(right, y + 0.5));
    };
    auto flushText = [&] {
        if (run.isEmpty())
            return;
        run.truncate(runEnd - textStart);
        const double left = textStart * cellWidth;
        const int face = (runStyle.bold() ? 1 : 0) | (runStyle.italic() ? 2 : 0);
        // When glyphs_.add declines a run, the painter draws it at once; when it takes it, the pen
        // is still set here for any decorations.
        if (!glyphs_.add(face, toColor(runForeground), run, left, y + ascent_)) {
            setLook(painter, runStyle, runForeground);
            painter.drawText(QPointF(left, y + ascent_), run);
        } else if (runStyle.underline() != 0 || runStyle.strike() || runStyle.overline()) {
            setLook(painter, runStyle, runForeground); // the decorations' pen
        }
        drawDecorations(runStyle, left, left + run.size() * cellWidth);
        run.truncate(0);
    };
    for (int column = 0; column < columns; ++column) {
        const TerminalCell& cell = line.cells[column];
        // A width of zero marks a cell covered by the wide character before it, which draws it.
        if (cell.width == 0)
            continue;
        const std::u32string_view text = line.cellText(cell);
        // Concealed text shows nothing but its background.
        const bool concealed = cell.style.concealed();
        const bool decorated = !concealed && (cell.style.underline() != 0 || cell.style.strike() ||
                                              cell.style.overline());
        const bool blank =
            concealed || cell.charCount == 0 || (text.size() == 1 && text[0] == U' ');
        // Blanks before any run draw nothing and start nothing.
        if (blank && !decorated && run.isEmpty())
            continue;
        if (!(cell.style == lastStyle)) {
            lastStyle = cell.style;
            lastColors = colorsOf(cell.style, reversed);
        }
        const TerminalRgb foreground = lastColors.foreground;
        // Only the attributes and the painted foreground must match; the background may differ,
        // because backgrounds are already drawn.
        const bool sameLook = !run.isEmpty() && cell.style.attributes == runStyle.attributes &&
                              foreground == runForeground;
        // A plain blank that cannot join the current run ends it.
        if (blank && !decorated && !sameLook) {
            flushText();
            continue;
        }
        // Blanks and one-cell characters the face has go into the run: "a b" in one look becomes a
        // single run with its space kept, so every character stays on its own column.
        if (blank || (cell.width == 1 && text.size() == 1 && isInTerminalFace(text[0]))) {
            if (!sameLook) {
                flushText();
                textStart = column;
                runStyle = cell.style;
                runForeground = foreground;
            }
            if (blank)
                run += QChar(u' ');
            else if (text[0] < 0x10000)
                run += QChar(static_cast<char16_t>(text[0]));
            else
                run += toQString(text);
            // runEnd only moves past cells that show something, so a blank kept in the middle is
            // drawn but a trailing one is cut.
            if (!blank || decorated)
                runEnd = column + 1;
            continue;
        }
        // Anything else is drawn alone at its own cell, after the current run. Its decorations
        // span its width, two cells for a wide character.
        flushText();
        setLook(painter, cell.style, foreground);
        const double left = column * cellWidth;
        painter.drawText(QPointF(left, y + ascent_), toQString(text));
        drawDecorations(cell.style, left, left + cell.width * cellWidth);
    }
    flushText();
    glyphs_.flush(painter);
    // glyphs_ painted through the painter, so the pen is no longer assumed to be the cached one.
    paintPen_.reset();

    // The link under the pointer, underlined.
    if (hoveredLink_ && lineNumber >= hoveredLink_->first.line &&
        lineNumber <= hoveredLink_->end.line) {
        painter.setPen(QPen(toColor(TerminalColors::kForeground), 1));
        paintPen_.reset();
        const double baseline = y + ascent_ + 1.5;
        const int from = lineNumber == hoveredLink_->first.line ? hoveredLink_->first.column : 0;
        const int to =
            lineNumber == hoveredLink_->end.line ? hoveredLink_->end.column : screen_.columns();
        painter.drawLine(QPointF(from * cellWidth, baseline), QPointF(to * cellWidth, baseline));
    }

    // The selection over it.
    if (selection_) {
        // The ends are ordered, since the anchor may come after the head. end.column + 1 turns the
        // inclusive end into an end past it, and wholeCharacters widens the span over any wide
        // character it cuts.
        const auto [start, end] = std::minmax(selection_->anchor, selection_->head);
        if (lineNumber >= start.line && lineNumber <= end.line) {
            const auto [from, to] = TerminalSelectionRules::wholeCharacters(
                line, lineNumber == start.line ? start.column : 0,
                lineNumber == end.line ? end.column + 1 : screen_.columns());
            // The translucent fill goes over the text just drawn, so the text shows through it.
            QColor highlight = Palette::accentBlue();
            highlight.setAlphaF(0.42f);
            painter.fillRect(QRect(xOf(from), top, xOf(to) - xOf(from), height), highlight);
        }
    }
}

void TerminalView::paintCursor(QPainter& painter, const QRegion& region) {
    const TerminalCursor cursor = screen_.cursor();
    const int row = cursor.row + scrollOffset_;
    if (!cursor.visible || row >= screen_.rows())
        return;
    // The cursor's cell in view coordinates, after the same scroll shift as cursorState.
    const QRectF cell(cursor.column * cellSize_.width(), row * cellSize_.height(),
                      cellSize_.width(), cellSize_.height());
    // A repaint of other rows would clip it all away, after paying for the drawing; a cell
    // around it is kept for the character under the block, which may reach over its edges.
    const QRect reach = cell.toAlignedRect().adjusted(
        -static_cast<int>(std::ceil(cellSize_.width())), -static_cast<int>(cellSize_.height()),
        static_cast<int>(std::ceil(cellSize_.width())), static_cast<int>(cellSize_.height()));
    if (!region.intersects(reach))
        return;
    // Under reverse video the caret takes the dark colour, so it shows on the light screen.
    const bool reversed = screen_.isReverseVideo();
    const QColor caret = reversed ? backgroundColor() : toColor(TerminalColors::kCaret);
    // Without focus the cursor is drawn as a hollow box, whatever its shape.
    if (!hasFocus()) {
        painter.setPen(QPen(caret, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(cell.adjusted(0.5, 0.5, -0.5, -0.5));
        return;
    }
    switch (cursor.shape) {
    case TerminalCursor::Shape::Bar:
        painter.fillRect(QRectF(cell.left(), cell.top(), 2, cell.height()), caret);
        return;
    case TerminalCursor::Shape::Underline:
        painter.fillRect(QRectF(cell.left(), cell.bottom() - 2, cell.width(), 2), caret);
        return;
    case TerminalCursor::Shape::Block:
        break;
    }
    painter.fillRect(cell, caret);
    // The character under the block, in the colour the block hides.
    TerminalLine& line = cursorLine_;
    // cursor.row is a live-screen row, so the line is read from the visible lines. Only the bold
    // bit picks the face here.
    screen_.readVisibleLine(cursor.row, line);
    if (cursor.column < static_cast<int>(line.cells.size())) {
        const TerminalCell& under = line.cells[cursor.column];
        if (under.charCount > 0 && !under.style.concealed()) {
            painter.setPen(reversed ? toColor(TerminalColors::kCaret) : backgroundColor());
            painter.setFont(fonts_[under.style.bold() ? 1 : 0]);
            painter.drawText(QPointF(cell.left(), cell.top() + ascent_),
                             toQString(line.cellText(under)));
        }
    }
}

// The screen takes the widget's new size; rows and columns are read back from the screen when
// painting.
void TerminalView::resizeEvent(QResizeEvent*) {
    screen_.setViewSize(QSizeF(size()));
}

// ---- keys ----

void TerminalView::keyPressEvent(QKeyEvent* event) {
    // The keypad modifier is masked so the copy and paste shortcuts also match with keypad keys.
    // Order matters: shortcuts first, then scroll-back keys (not on the alternate screen), then
    // keys for the program.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers == (Qt::ControlModifier | Qt::ShiftModifier) && event->key() == Qt::Key_C) {
        copySelection();
        return;
    }
    if ((modifiers == (Qt::ControlModifier | Qt::ShiftModifier) && event->key() == Qt::Key_V) ||
        (modifiers == Qt::ShiftModifier && event->key() == Qt::Key_Insert)) {
        pasteFromClipboard();
        return;
    }
    if (const auto move = TerminalKeys::scrollbackMove(event->key(), event->modifiers());
        move && !screen_.isAlternateScreenActive()) {
        scrollByKey(*move);
        return;
    }
    // A key typed to the program brings the view back to the live output; a key neither part takes
    // goes on to QWidget.
    if (TerminalKeys::type(screen_, *event)) {
        showFollowingOutput();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TerminalView::scrollByKey(TerminalKeys::ScrollbackMove move) {
    using Move = TerminalKeys::ScrollbackMove;
    // A page keeps one line from the last view: 24 rows scroll 23 lines, and a one-row screen
    // still scrolls one.
    const int page = std::max(1, screen_.rows() - 1);
    switch (move) {
    case Move::PageUp:
        scrollLines(page);
        return;
    case Move::PageDown:
        scrollLines(-page);
        return;
    case Move::Top:
        // Scrolls by the whole scroll-back, which scrollLines clamps to the oldest line.
        scrollLines(screen_.scrollbackCount());
        return;
    case Move::Bottom:
        showFollowingOutput();
        return;
    }
}

void TerminalView::inputMethodEvent(QInputMethodEvent* event) {
    // Only committed text reaches the program, one code point at a time.
    if (!event->commitString().isEmpty()) {
        for (const char32_t character : event->commitString().toUcs4())
            screen_.sendCharacter(character);
        showFollowingOutput();
    }
    event->accept();
}

bool TerminalView::focusNextPrevChild(bool) {
    // Tab is a key for the program, never a move to another control.
    return false;
}

// The cursor's look follows the focus with the next paced repaint, so a window that gains or
// loses the focus during a flood of output gets no paint in between. (QWidget's own handlers
// would repaint at once, and do nothing else.) A program that asked to hear of the focus
// (vim's FocusGained, tmux's focus events) is told.
void TerminalView::focusInEvent(QFocusEvent*) {
    scheduleRepaint();
    screen_.reportFocus(true);
}

void TerminalView::focusOutEvent(QFocusEvent*) {
    scheduleRepaint();
    screen_.reportFocus(false);
}

// ---- scrolling, selecting, links ----

void TerminalView::wheelEvent(QWheelEvent* event) {
    double lines = 0;
    // Pixel deltas from touchpads are converted through the row height. Wheel notches come in
    // 120ths and give kWheelLinesPerStep lines each.
    if (!event->pixelDelta().isNull())
        lines = event->pixelDelta().y() / cellSize_.height();
    else
        lines = event->angleDelta().y() / 120.0 * kWheelLinesPerStep;
    // Fractions carry over to the next event. The int cast truncates toward zero, so -1.3 scrolls
    // one line and keeps -0.3 for later.
    wheelRemainder_ += lines;
    const int whole = static_cast<int>(wheelRemainder_);
    wheelRemainder_ -= whole;
    event->accept();
    // A program that tracks the mouse gets the wheel, and so does one on the alternate
    // screen as arrow keys, while the view follows the output.
    if (scrollOffset_ == 0 && mouse_.wheel(whole, liveRowAt(event->position()),
                                           cellAt(event->position()).column, event->modifiers()))
        return;
    // Up (away from the user) goes back in time.
    scrollLines(whole);
}

void TerminalView::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    lastPressTimestamp_ = event->timestamp();
    // The program gets the press only while the view follows the output, no drag of the view's own
    // is in progress, and the program takes presses with these modifiers.
    if (scrollOffset_ == 0 && !pressCell_ && mouse_.takesPress(event->modifiers())) {
        mouse_.press(event->button(), liveRowAt(event->position()),
                     cellAt(event->position()).column, event->modifiers());
        return;
    }
    // Pastes the primary selection where the clipboard has one; elsewhere a middle click does
    // nothing.
    if (event->button() == Qt::MiddleButton) {
        if (const QClipboard* clipboard = QGuiApplication::clipboard();
            clipboard->supportsSelection())
            screen_.paste(clipboard->text(QClipboard::Selection));
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    const CellPosition cell = cellAt(event->position());
    const int clicks = countClick(cell);
    // A second or third click cancels a link the first one was about to open, so a double click on
    // a link selects instead. A new first click opens any pending link at once.
    if (clicks > 1) {
        linkTimer_.stop();
        pendingLink_.reset();
    } else {
        openPendingLink();
    }
    pressPoint_ = event->position();
    pressCell_ = cell;
    isSelecting_ = false;
    if ((event->modifiers() & Qt::ShiftModifier) && selection_) {
        // Shift+click moves the nearer end of the selection to the cell.
        const auto [start, end] = std::minmax(selection_->anchor, selection_->head);
        const bool nearerStart =
            cell < start || (cell < end && cell.line - start.line < end.line - cell.line);
        setSelection({nearerStart ? end : start, cell});
        // The drag that may follow keeps extending from the end that stays.
        pressCell_ = selection_->anchor;
        selectionUnit_ = SelectionUnit::Cell;
        isSelecting_ = true;
        return;
    }
    selectionUnit_ = clicks == 2   ? SelectionUnit::Word
                     : clicks == 3 ? SelectionUnit::Line
                                   : SelectionUnit::Cell;
    if (selectionUnit_ != SelectionUnit::Cell) {
        selectUnitsBetween(cell, cell);
        isSelecting_ = true;
        return;
    }
    // A plain click clears the selection; a drag that follows starts a new one.
    clearSelection();
}

void TerminalView::mouseDoubleClickEvent(QMouseEvent* event) {
    // X delivers the second press itself too, with the same time: that one was counted.
    if (event->timestamp() != lastPressTimestamp_)
        mousePressEvent(event);
}

int TerminalView::countClick(CellPosition cell) {
    // A click continues the count within the double-click interval, on the same line and at most
    // one column away. The count runs 1, 2, 3 and then starts again at 1.
    const bool continues =
        clickCount_ > 0 && sinceClick_.isValid() &&
        sinceClick_.elapsed() <= QGuiApplication::styleHints()->mouseDoubleClickInterval() &&
        cell.line == lastClickCell_.line && std::abs(cell.column - lastClickCell_.column) <= 1;
    clickCount_ = continues ? clickCount_ % 3 + 1 : 1;
    sinceClick_.restart();
    lastClickCell_ = cell;
    return clickCount_;
}

void TerminalView::selectUnitsBetween(CellPosition from, CellPosition to) {
    using namespace TerminalSelectionRules;
    auto rangeAround = [&](CellPosition cell) {
        const WrappedLine wrapped = wrappedLineAround(cell.line);
        return selectionUnit_ == SelectionUnit::Line ? wholeLine(wrapped, screen_.columns())
                                                     : wordAt(wrapped, cell.line, cell.column);
    };
    const CellRange a = rangeAround(from);
    const CellRange b = rangeAround(to);
    const CellPosition start = std::min(CellPosition{a.firstLine, a.firstColumn},
                                        CellPosition{b.firstLine, b.firstColumn});
    const CellPosition end =
        std::max(CellPosition{a.lastLine, a.lastColumn}, CellPosition{b.lastLine, b.lastColumn});
    setSelection({start, end});
}

void TerminalView::publishPrimarySelection() const {
    // Platforms without a primary selection get nothing; the clipboard itself changes only on
    // copy.
    if (QClipboard* clipboard = QGuiApplication::clipboard(); clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
}

void TerminalView::mouseMoveEvent(QMouseEvent* event) {
    // The program gets moves while it holds buttons, or when a press would go to it. Hover still
    // runs unless the program took the move with a button held.
    const bool programHasTheMouse =
        mouse_.isHoldingButtons() ||
        (!pressCell_ && scrollOffset_ == 0 && mouse_.takesPress(event->modifiers()));
    if (programHasTheMouse &&
        mouse_.move(liveRowAt(event->position()), cellAt(event->position()).column,
                    event->modifiers()) &&
        mouse_.isHoldingButtons())
        return;
    // Without a left-button drag that started in the view, moving only updates the link under the
    // pointer.
    if (!(event->buttons() & Qt::LeftButton) || !pressCell_) {
        hoverLinkAt(event->position());
        return;
    }
    const CellPosition cell = cellAt(event->position());
    if (selectionUnit_ != SelectionUnit::Cell) {
        selectUnitsBetween(*pressCell_, cell);
        return;
    }
    // Within the pressed cell and under half a cell width of Manhattan distance, nothing is
    // selected, so a click does not select the cell it hit.
    if (!isSelecting_ && cell == *pressCell_ &&
        (event->position() - pressPoint_).manhattanLength() < cellSize_.width() / 2)
        return;
    isSelecting_ = true;
    setSelection({*pressCell_, cell});
}

void TerminalView::mouseReleaseEvent(QMouseEvent* event) {
    // A release the program takes ends here; the view's own press state is left as it was.
    if (mouse_.release(event->button(), liveRowAt(event->position()),
                       cellAt(event->position()).column, event->modifiers()))
        return;
    if (event->button() != Qt::LeftButton || !pressCell_)
        return;
    pressCell_.reset();
    // The end of a drag publishes the selection as the primary selection.
    if (isSelecting_) {
        isSelecting_ = false;
        if (selection_)
            publishPrimarySelection();
        return;
    }
    // A plain click on a link opens it only after the double-click interval, so a second click can
    // still cancel it in mousePressEvent.
    if (const auto link = linkAt(event->position());
        link && TerminalScreen::isOpenableLink(*link)) {
        pendingLink_ = *link;
        linkTimer_.start(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    }
}

void TerminalView::openPendingLink() {
    linkTimer_.stop();
    // The pending link is cleared before the opener runs, so a call made from inside the opener
    // cannot open it again.
    const std::optional<QUrl> link = std::exchange(pendingLink_, std::nullopt);
    if (link && linkOpener())
        linkOpener()(*link);
}

void TerminalView::hoverLinkAt(QPointF point) {
    std::optional<HoveredLink> hovered;
    if (const auto link = linkAtCell(cellAt(point)))
        hovered = link->cells;
    setCursor(hovered ? Qt::PointingHandCursor : Qt::IBeamCursor);
    // Repaints only when the link under the pointer changes; the pointer shape is set every time.
    if (hovered != hoveredLink_) {
        hoveredLink_ = hovered;
        update();
    }
}

void TerminalView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (hoveredLink_) {
        hoveredLink_.reset();
        update();
    }
}

// Covered cells of wide characters are skipped and empty cells become spaces. Trailing spaces are
// trimmed where a line ends, and wrapped lines join without a newline. Lines "abc   " and "de",
// unwrapped, give "abc\nde".
QString TerminalView::selectedText() const {
    if (!selection_)
        return {};
    const auto [start, end] = std::minmax(selection_->anchor, selection_->head);
    QString text;
    for (int number = start.line; number <= end.line; ++number) {
        const TerminalLine line = lineAt(number);
        const auto [from, spanEnd] = TerminalSelectionRules::wholeCharacters(
            line, number == start.line ? start.column : 0,
            number == end.line ? end.column + 1 : screen_.columns());
        // Columns past the cells the line has add nothing.
        const int to = std::min<int>(spanEnd, static_cast<int>(line.cells.size()));
        QString part;
        for (int column = from; column < to; ++column) {
            const TerminalCell& cell = line.cells[column];
            if (cell.width == 0)
                continue;
            part += cell.charCount == 0 ? QStringLiteral(" ") : toQString(line.cellText(cell));
        }
        // A wrapped line keeps its trailing spaces, because the text continues on the next line.
        const bool wrapsOn = line.wrapped && number != end.line;
        if (!wrapsOn) {
            while (part.endsWith(u' '))
                part.chop(1);
        }
        text += part;
        if (number != end.line && !wrapsOn)
            text += u'\n';
    }
    return text;
}

void TerminalView::clearSelection() {
    if (!selection_)
        return;
    resetSelection();
    update();
}

// Drops the selection without asking for a paint, for callers whose paint follows anyway.
void TerminalView::resetSelection() {
    selection_.reset();
    selectedLinesShown_.clear();
}

// Takes a fresh snapshot of the selected lines on the live screen, which screenChanged later
// compares against.
void TerminalView::setSelection(Selection selection) {
    selection_ = selection;
    selectedLinesShown_.clear();
    noteSelectedLinesShown();
    update();
}

TerminalView::SelectedSpan TerminalView::selectedSpan(int line) const {
    // Expects a selection. The start line's span starts at its column and the end line's ends past
    // its column; lines in between take the screen's whole width.
    const auto [start, end] = std::minmax(selection_->anchor, selection_->head);
    return {line == start.line ? start.column : 0,
            line == end.line ? end.column + 1 : screen_.columns()};
}

void TerminalView::noteSelectedLinesShown() {
    // Lines in the scroll-back stay as they are; those on the screen may change. A line
    // that a taller screen brought back from the scroll-back is noted when it arrives.
    const auto [start, end] = std::minmax(selection_->anchor, selection_->head);
    const int screenStart = screen_.scrollbackCount();
    const int screenEnd = screenStart + screen_.rows();
    for (int line = std::max(start.line, screenStart); line <= end.line && line < screenEnd;
         ++line) {
        // Snapshots are keyed by their distance from the start line, so moving the selection's
        // line numbers leaves the keys valid. try_emplace keeps an existing snapshot and only
        // reads lines not yet noted.
        const auto [shown, added] =
            selectedLinesShown_.try_emplace(line - start.line, TerminalLine());
        if (added)
            readShownLine(line, shown->second);
    }
}

bool TerminalView::selectedCellsChanged() {
    const int start = std::min(selection_->anchor, selection_->head).line;
    for (const auto& [offset, shown] : selectedLinesShown_) {
        readShownLine(start + offset, compareLine_);
        const SelectedSpan span = selectedSpan(start + offset);
        // Only the selected span of each line is compared, so changes beside the selection leave
        // it standing.
        if (!TerminalSelectionRules::showSame(shown, compareLine_, span.first, span.end))
            return true;
    }
    // Nothing changed, so lines that came onto the live screen since the last check are noted now.
    noteSelectedLinesShown();
    return false;
}

void TerminalView::copySelection() const {
    // Copies to the pasteboard only when there is a selection; otherwise nothing is copied.
    if (selection_)
        copyToPasteboard(selectedText());
}

void TerminalView::pasteFromClipboard() {
    // Pastes the clipboard, not the primary selection, and returns to the live output.
    screen_.paste(QGuiApplication::clipboard()->text());
    showFollowingOutput();
}

} // namespace ploverkit
