#pragma once

#include "Ploverkit/interface/terminal/TerminalGlyphPainter.h"
#include "Ploverkit/interface/terminal/TerminalKeys.h"
#include "Ploverkit/interface/terminal/TerminalMouseReporter.h"
#include "Ploverkit/interface/terminal/TerminalPaintCache.h"
#include "Ploverkit/interface/terminal/TerminalScrollBar.h"
#include "Ploverkit/interface/terminal/TerminalSelectionRules.h"
#include "Ploverkit/runs/terminal/TerminalScreen.h"

#include <QElapsedTimer>
#include <QFont>
#include <QPointer>
#include <QSizeF>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <unordered_map>

namespace ploverkit {

// The painting view of one TerminalScreen: it draws the screen's cells (16, 256 and true
// colours, bold, italic, underline, inverse, wide characters, the cursor), scrolls through
// the scroll-back with the wheel, selects with the mouse and copies, turns keys into bytes
// through the screen, pastes, and opens web and file links under the pointer on a click.
// All state of the terminal stays in the screen; the view keeps only its scroll position
// and selection. Repaints for new output come at most every 33 ms and cover only the rows
// that changed.
//
// There is one view per screen, made on first use and destroyed with the screen; a host
// borrows it and never deletes it.
class TerminalView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kRepaintIntervalMilliseconds = 33;
    static constexpr int kWheelLinesPerStep = 3;

    // The one view of `screen`.
    static TerminalView& of(TerminalScreen& screen);
    // The view of `screen` if one was made.
    static TerminalView* existing(const TerminalScreen& screen);

    // The terminal face and the cell it makes; new screens start with that cell.
    static QFont terminalFont();
    static QSizeF measuredCellSize();

    // Opens a link the user clicked; the desktop's handler unless a test sets another.
    static void setLinkOpener(std::function<void(const QUrl&)> opener);

    ~TerminalView() override;

    TerminalScreen& screen() const { return screen_; }
    QSizeF cellSize() const { return cellSize_; }

    // How many lines the view shows above the live screen (0: following the output).
    int scrollOffset() const { return scrollOffset_; }
    void scrollLines(int lines);

    bool hasSelection() const { return selection_.has_value(); }
    QString selectedText() const;
    void clearSelection();
    // Ctrl+Shift+C and Ctrl+Shift+V.
    void copySelection() const;
    void pasteFromClipboard();

    // Paints done so far, for tests and the benchmark.
    int paintCount() const { return paintCount_; }
    // Whether output has changed rows that still wait for their paint, for tests.
    bool isRepaintDue() const { return needsRepaint_ || repaintTimer_.isActive(); }
    // The scroll bar at the right edge, for tests.
    const TerminalScrollBar& scrollBar() const { return scrollBar_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    explicit TerminalView(TerminalScreen& screen);

    // A cell in the scroll-back and screen together: lines from the oldest scroll-back
    // line, so a place keeps its number while lines move up into the scroll-back.
    struct CellPosition {
        int line = 0;
        int column = 0;
        friend auto operator<=>(const CellPosition&, const CellPosition&) = default;
    };
    // A link may go on over lines the terminal wrapped.
    struct HoveredLink {
        CellPosition first;
        CellPosition end; // after the last cell, on the last line
        friend bool operator==(const HoveredLink&, const HoveredLink&) = default;
    };
    struct Selection {
        CellPosition anchor;
        CellPosition head;
    };
    // What a press selects and a drag then extends: cells, words (double click) or
    // lines (triple click).
    enum class SelectionUnit { Cell, Word, Line };

    void screenChanged();
    void scheduleRepaint();
    void repaintNow();
    int firstShownLine() const;
    TerminalLine lineAt(int line) const;
    // Line `line` (numbered as in CellPosition) into a kept buffer.
    void readShownLine(int line, TerminalLine& into) const;
    // The pixels of a row of the view; the last row takes in what is left below it.
    QRect rowRect(int row) const;
    TerminalPaintCache::ViewState viewState() const;
    TerminalPaintCache::CursorState cursorState() const;
    CellPosition cellAt(QPointF point) const;
    std::optional<QUrl> linkAt(QPointF point) const;
    struct FoundLink {
        QUrl url;
        HoveredLink cells;
    };
    // The web or file link over `cell`, found whole across wrapped lines.
    std::optional<FoundLink> linkAtCell(CellPosition cell) const;
    TerminalSelectionRules::WrappedLine wrappedLineAround(int line) const;
    // Places that refer to scroll-back lines move by `lines`; those that would leave the
    // scroll-back, with what was selected on them, are dropped.
    void moveLinePlaces(int lines);
    // The row of the live screen under `point`, clamped to the screen.
    int liveRowAt(QPointF point) const;
    // Counts a press as the first, second or third click of a series.
    int countClick(CellPosition cell);
    // Selects the units around `from` and `to` and all between.
    void selectUnitsBetween(CellPosition from, CellPosition to);
    void setSelection(Selection selection);
    void resetSelection();
    // The columns of `line` the selection covers, the end not included.
    struct SelectedSpan {
        int first = 0;
        int end = 0;
    };
    SelectedSpan selectedSpan(int line) const;
    // Notes how the selected lines on the screen look, those not noted yet.
    void noteSelectedLinesShown();
    // Whether the program changed a selected cell since it was selected.
    bool selectedCellsChanged();
    // The X11 habit: what is selected is ready for a middle click elsewhere.
    void publishPrimarySelection() const;
    // A clicked link opens once no second click follows: a double click selects it.
    void openPendingLink();
    // Underlines the web or file link under the pointer and shows the pointing hand.
    void hoverLinkAt(QPointF point);
    void paintLine(QPainter& painter, const TerminalLine& line, int lineNumber, double y);
    // Draws the cursor where it reaches into `region`, the part being painted.
    void paintCursor(QPainter& painter, const QRegion& region);
    // Sets the font and pen for `style`, only where they change.
    void setLook(QPainter& painter, const TerminalStyle& style, TerminalRgb foreground);
    // Whether the terminal face draws `character` in exactly one cell.
    bool isInTerminalFace(char32_t character);
    void showFollowingOutput();
    void scrollByKey(TerminalKeys::ScrollbackMove move);

    // The screen owns the view, so it outlives it.
    TerminalScreen& screen_;
    QFont font_;
    // Regular, bold, italic, bold italic.
    std::array<QFont, 4> fonts_;
    std::unordered_map<char32_t, bool> inFace_;
    int paintFont_ = -1;
    std::optional<TerminalRgb> paintPen_;
    QSizeF cellSize_;
    double ascent_ = 0;
    int scrollOffset_ = 0;
    int knownScrollback_ = 0;
    std::uint64_t knownDropped_ = 0;
    double wheelRemainder_ = 0;
    std::optional<Selection> selection_;
    // The selected lines that were on the screen, as they were shown then, by their distance
    // from the selection's first line.
    std::map<int, TerminalLine> selectedLinesShown_;
    std::optional<HoveredLink> hoveredLink_;
    std::optional<CellPosition> pressCell_;
    SelectionUnit selectionUnit_ = SelectionUnit::Cell;
    int clickCount_ = 0;
    QElapsedTimer sinceClick_;
    CellPosition lastClickCell_;
    quint64 lastPressTimestamp_ = 0;
    std::optional<QUrl> pendingLink_;
    QTimer linkTimer_;
    TerminalMouseReporter mouse_;
    TerminalScrollBar scrollBar_;
    QPointF pressPoint_;
    bool isSelecting_ = false;
    bool needsRepaint_ = false;
    QTimer repaintTimer_;
    QElapsedTimer sinceRepaint_;
    int paintCount_ = 0;
    // What the last paints showed, for repainting only changed rows, and buffers reused
    // from paint to paint.
    TerminalPaintCache paintCache_;
    TerminalLine cursorLine_;
    TerminalLine compareLine_;
    QString paintRun_;
    TerminalGlyphPainter glyphs_;
};

} // namespace ploverkit
