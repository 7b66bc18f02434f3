#pragma once

#include "Ploverkit/runs/terminal/TerminalClusters.h"
#include "Ploverkit/runs/terminal/TerminalGrid.h"
#include "Ploverkit/runs/terminal/TerminalInputGuard.h"
#include "Ploverkit/runs/terminal/TerminalScrollback.h"
#include "Ploverkit/runs/terminal/TerminalSgr.h"
#include "Ploverkit/runs/terminal/TerminalTextTracker.h"
#include "Ploverkit/runs/terminal/TerminalTypes.h"
#include "Ploverkit/runs/terminal/Utf8Carry.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QSizeF>
#include <QString>
#include <QStringView>
#include <QUrl>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <vterm_keycodes.h>

struct VTerm;

namespace ploverkit {

// The terminal of one run: it interprets the run's raw output (escape sequences, colours,
// the alternate screen of full-screen programs), keeps what the screen shows plus our own
// scroll-back, reads the text back, and passes on what the terminal sends to the program
// (answers to queries, typed keys) through `onInput`. libvterm's state layer does the
// interpreting; the cells are ours, so scrolling costs no copying and the scroll-back is
// stored compactly. The painting view attaches to a screen and reads it; the screen owns
// all the state. Main thread only.
class TerminalScreen : public QObject {
    Q_OBJECT

public:
    static constexpr int kScrollbackLines = 10'000;
    // The cell of the 12.5-point monospaced font when no display tells us better; the
    // view replaces it with its font's real metrics.
    static constexpr QSizeF kHeadlessCellSize{7.5, 15.0};
    // The cell size new screens start with: the headless one until the interface has
    // measured its terminal font, so that a new run gets the grid it will be shown with.
    static QSizeF defaultCellSize();
    static void setDefaultCellSize(QSizeF size);
    static constexpr int kMaxColumns = 1024;
    // Points at the right of the view that hold no text, as the host leaves at the left.
    static constexpr double kRightMargin = 12.0;
    static constexpr int kMaxRows = 512;

    // A screen the size of TerminalScreenContainer::lastSize().
    explicit TerminalScreen(QObject* parent = nullptr);
    ~TerminalScreen() override;
    TerminalScreen(const TerminalScreen&) = delete;
    TerminalScreen& operator=(const TerminalScreen&) = delete;

    // Bytes for the program: answers to its queries, keys, pastes.
    std::function<void(const QByteArray& bytes)> onInput;
    // The screen's new size in cells.
    std::function<void(int columns, int rows)> onResize;

    // Interprets a chunk of the program's output; an empty chunk changes nothing.
    void feed(QByteArrayView bytes);
    // The normal screen's text, scroll-back first, never the alternate screen. A line that
    // the terminal wrapped is joined with the next; trailing blanks of each line and all
    // trailing whitespace of the text are removed.
    QString text() const;
    void clearScrollback();

    // Size in cells, from the view's size in points (less the right margin) and the cell
    // size.
    int columns() const { return columns_; }
    int rows() const { return rows_; }
    QSizeF viewSize() const { return viewSize_; }
    QSizeF cellSize() const { return cellSize_; }
    // Sizes with a side that is not greater than zero are ignored.
    void setViewSize(QSizeF size);
    void setCellSize(QSizeF size);
    // Resizes in cells directly (clamped to 1...kMaxColumns, 1...kMaxRows).
    void resize(int columns, int rows);

    // What the painter reads. Rows 0 to rows() - 1 of the screen shown (the alternate one
    // while a full-screen program uses it); scroll-back lines from the oldest.
    TerminalLine visibleLine(int row) const;
    int scrollbackCount() const { return static_cast<int>(scrollback_.size()); }
    // Lines that have left the scroll-back's oldest end (at its cap, or cleared) so far: a
    // reader holding a place in the scroll-back moves it up by the growth of this count.
    std::uint64_t scrollbackLinesDropped() const { return scrollback_.linesDropped(); }
    TerminalLine scrollbackLine(int index) const;
    // The same into a line the caller keeps, whose buffers are reused.
    void readVisibleLine(int row, TerminalLine& into) const;
    void readScrollbackLine(int index, TerminalLine& into) const;
    // Whether readVisibleLine(row) would give exactly `line`, found without building it.
    bool visibleLineEquals(int row, const TerminalLine& line) const;
    TerminalCursor cursor() const { return cursor_; }
    bool isAlternateScreenActive() const { return alternateActive_; }
    // The program asked for the whole screen in reverse video.
    bool isReverseVideo() const { return reverseVideo_; }
    // The colour to paint `color` with.
    static TerminalRgb resolveColor(const TerminalColor& color, bool isForeground);
    static TerminalRgb paletteColor(int index);

    // Keys and pastes from the view, turned into bytes for `onInput` the way the
    // program's terminal modes ask for. A paste types its text with every control but tab,
    // line feed and carriage return made a space, as xterm does, so that pasted text can
    // only ever be text: no escape sequence, no Ctrl key, no end of a bracketed paste.
    void sendCharacter(char32_t character, VTermModifier modifiers = VTERM_MOD_NONE);
    void sendKey(VTermKey key, VTermModifier modifiers = VTERM_MOD_NONE);
    void paste(QStringView text);
    // The view gained or lost the keyboard focus: reported to a program that asked for it
    // (mode 1004) as CSI I or CSI O.
    void reportFocus(bool focused);

    // The mouse reporting the program asked for: clicks (mode 1000), clicks and drags
    // (1002), or every move (1003). libvterm encodes the reports in the form the program
    // chose (SGR with 1006).
    enum class MouseTracking : std::uint8_t { Off, Clicks, Drags, Motion };
    MouseTracking mouseTracking() const { return mouseTracking_; }
    // The pointer is over the cell at `row`, `column` of the screen: a drag or a move is
    // reported when the mode asks for it.
    void sendMouseMove(int row, int column, VTermModifier modifiers = VTERM_MOD_NONE);
    // Button 1 to 3 (left, middle, right) went down or up, or the wheel turned (4 up, 5
    // down), at the cell of the last move; reported while the program tracks the mouse.
    void sendMouseButton(int button, bool pressed, VTermModifier modifiers = VTERM_MOD_NONE);

    // The web or file link that covers `column` of `line`, if any. Only http, https and
    // file links are offered.
    static std::optional<QUrl> linkAt(const TerminalLine& line, int column);
    // The same over one line of the program that the terminal wrapped into `lines` (each
    // but the last goes on in the next), so a link cut by the right margin is found whole:
    // the link and its cells, from `firstColumn` of `lines[firstLine]` up to (not
    // including) `endColumn` of `lines[lastLine]`.
    struct LinkSpan {
        QUrl url;
        int firstLine = 0;
        int firstColumn = 0;
        int lastLine = 0;
        int endColumn = 0;
    };
    static std::optional<LinkSpan> linkAcross(const std::vector<TerminalLine>& lines, int line,
                                              int column);
    static bool isOpenableLink(const QUrl& url);

    // What a bell from the program does, for every screen (the view sets the system beep).
    // Several bells in one chunk of output ring once.
    static void setBellHandler(std::function<void()> handler);

    // Runs of plain ASCII text in the middle of a row are written to the cells directly,
    // with libvterm told only where the cursor went, and the common colour and attribute
    // sequences set the screen's pen without libvterm, which makes ordinary output several
    // times cheaper. Off, every byte goes through libvterm; the result is the same (the
    // tests compare the two).
    void setPlainTextShortcutEnabled(bool enabled) { plainTextShortcut_ = enabled; }

Q_SIGNALS:
    // The screen's contents, cursor or size changed; emitted once after each change of
    // the screen (a fed chunk, a resize, a cleared scroll-back).
    void changed();

private:
    struct Callbacks;
    friend struct Callbacks;

    // Connects libvterm's callbacks to this screen and sets the colours.
    void attachToTerminal();
    TerminalGrid& activeGrid() { return *active_; }
    const TerminalGrid& activeGrid() const { return *active_; }
    GridCell blankCell() const;

    // What libvterm's state layer reports (pen and terminal properties are set by the
    // callbacks themselves).
    void putGlyph(const std::uint32_t* chars, int width, bool protectedCell, int row, int column);
    void moveCursor(int row, int column, bool visible);
    void scrollRect(int top, int bottom, int left, int right, int downward, int rightward);
    void moveRect(int top, int bottom, int left, int right, int toRow, int toColumn);
    void erase(int top, int bottom, int left, int right, bool selective);
    void resizeGrids(int rows, int columns, int& rowDelta);

    std::uint32_t clusterCell(const std::uint32_t* chars);
    void compactClusters();
    void pushToScrollback(const TerminalGrid& grid, int row);
    void shrinkInactiveNormal(int rows);
    void dropScrollRegion();
    // Keeps the program's sequence that `written`, just fed, left unfinished (all of it
    // but its controls), for dropScrollRegion to start again after its own sequences.
    void noteUnfinishedSequence(std::string_view written);
    // Hands bytes to libvterm's parser through the guard.
    void write(std::string_view bytes);
    // Ends a sequence whose final byte may make it a repeat, in place of that byte.
    void endRepeatSequence();
    // Prints the last glyph again, `count` times as far as the row holds.
    void repeatLastGlyph(std::uint32_t count);
    void notePrintedGlyph(const std::uint32_t* chars, int width);
    // Passes what the guard lets through, taking the shortcut for plain text where it may.
    void feedParser(const char* data, std::size_t length);
    // Gives libvterm's pen the screen's, after SGR sequences were kept from it.
    void bringParserPenInStep();
    // Writes to libvterm in pieces its text reading can hold on the stack.
    void feedToParser(const char* data, std::size_t length);
    struct PlainRunResult {
        const char* given;     // the first byte of the run not yet given to libvterm
        const char* nextProbe; // where a new run may start, after what must go to libvterm
    };
    // Prints the run of printable ASCII from `run` on (which may go on after common SGR
    // sequences up to `end`; [run, runEnd) is its first stretch without any) as far as the
    // shortcut may, leaving at least its last byte for libvterm.
    PlainRunResult writePlainRun(const char* run, const char* runEnd, const char* end);
    // Whether the run from `run` holds `length` bytes of text, counting the text after
    // common SGR sequences.
    bool styledRunReaches(const char* run, const char* runEnd, const char* end,
                          std::ptrdiff_t length);
    // Collects into styledRun_ up to `limit` bytes of text from `from` on (text up to
    // `runEnd`), with the pen each is written in; returns how many.
    int collectStyledRun(const char* from, const char* runEnd, const char* end, int limit);
    // The parameters of a mode change that libvterm left unread, each as a change of its
    // own, in order (mode 47 as 1047, which libvterm knows).
    void carryOutModeChange();
    // Designates again the character sets restored with the cursor.
    void restoreCharacterSets();
    // Answers the colour queries in the OSC string just ended.
    void answerColorQueries();
    // Faint, conceal and overline in an SGR sequence that went to libvterm, which does not
    // read them (TerminalScreenAttributes.cpp): whether the sequence may change them, and
    // applying them to the screen's pen once libvterm has read the rest.
    bool sgrConcernsScreen() const;
    void applyScreenSgr();
    // A switch between 80 and 132 columns clears the screen, homes the cursor and drops the
    // scroll region, as in xterm; the screen keeps the columns its view has room for.
    void clearForColumnSwitch();
    // Empties the scroll-back, for the user's Clear or the program's erase of the saved
    // lines (CSI 3 J, as `clear` sends), which leaves the screen as it is.
    void dropScrollback();
    // Brings libvterm's cursor back inside the screen after a saved position was restored.
    void keepParserCursorOnScreen();
    // Writes CSI n `back` for a negative distance, CSI n `forward` for a positive one.
    void writeCursorMovement(int distance, char back, char forward);
    // Moves libvterm's cursor along its row; false if it did not land on `column`.
    bool moveParserCursor(int row, int column, int by);
    QString rowText(const TerminalGrid& grid, int row) const;

    // Delivers what the last operation produced: the change signal, the size, the bytes
    // for the program and the bell, in that order.
    void finishOperation();
    void deliverInput(const QByteArray& bytes);
    void terminalDidResize(int columns, int rows);
    void ringBell();

    struct VTermDeleter {
        void operator()(VTerm* vt) const;
    };
    std::unique_ptr<VTerm, VTermDeleter> vt_;
    TerminalInputGuard guard_;

    QSizeF viewSize_;
    QSizeF cellSize_ = defaultCellSize();
    int columns_ = 0;
    int rows_ = 0;

    TerminalGrid normal_;
    TerminalGrid alternate_;
    TerminalGrid* active_ = &normal_;
    TerminalScrollback scrollback_{kScrollbackLines};
    TerminalClusters clusters_;
    // The pen cells are written with. With the shortcut on, the common SGR sequences set it
    // here and never reach libvterm, whose own pen then lags behind until something that
    // could read it (a saved cursor, a status request, a reset, any sequence libvterm
    // reads) is given to it: then libvterm's pen is brought in step first.
    TerminalPen pen_;
    bool parserPenBehind_ = false;
    // The pen's attributes libvterm doesn't know, as saved with the cursor.
    std::uint16_t savedScreenAttributes_ = 0;
    TerminalCursor cursor_;
    bool alternateActive_ = false;
    bool reverseVideo_ = false;
    MouseTracking mouseTracking_ = MouseTracking::Off;

    // A glyph was put near the right margin of row wrapRow_ (-1: by now the newest
    // scroll-back line). When a glyph next lands at the start of the following row with no
    // cursor move between, the terminal wrapped: both rows are one line of the program.
    bool wrapPending_ = false;
    bool wrapNearMargin_ = false;
    int wrapRow_ = 0;
    int wrapColumn_ = 0; // where the cursor stays after that glyph

    // The glyph the program printed last, which a repeat sequence repeats: its characters
    // (ended by 0 when fewer than the cell holds) and its width, 0 until one is printed.
    struct PrintedGlyph {
        std::array<char32_t, 6> chars{};
        int width = 0;
    };
    PrintedGlyph lastGlyph_;
    // The shortcut for plain text: what libvterm's parser is reading, and counts of the
    // callbacks that tell whether a byte given to libvterm printed just one glyph.
    bool plainTextShortcut_ = true;
    TerminalTextTracker tracker_;
    // A stretch of printable ASCII in a run and the pen it is written in.
    struct StyledText {
        const char* text;
        int length;
        TerminalPen pen;
    };
    // At most this many stretches make one run; the rest of a row with more colour changes
    // than that goes the usual way.
    static constexpr std::size_t kMaxStretches = 64;
    std::array<StyledText, kMaxStretches> styledRun_;
    std::size_t styledRunSize_ = 0;
    std::uint64_t glyphCount_ = 0;
    std::uint64_t rectangleCount_ = 0;
    bool dirty_ = false;
    bool bellPending_ = false;
    bool resizePending_ = false;
    QByteArray pendingInput_;
    // Holds a character that the last chunk ended in the middle of.
    Utf8CarryDecoder utf8_;
    // The sequence or string the program's output stopped in, if any; past this size only
    // its first two bytes are kept, which still start the same kind.
    static constexpr std::size_t kMaxUnfinishedSequence = 4096;
    std::string unfinishedSequence_;
};

} // namespace ploverkit
