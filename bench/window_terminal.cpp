// The window's terminal under a flood: a run that prints 50 MB of coloured output as fast
// as it can into a visible 200 × 50 view. Prints the worst delay of a 10 ms timer on the
// event loop meanwhile, how many repaints the view made per 33 ms and how many pairs of
// them came closer than that, the run's time beside a raw pseudo-terminal reader of the same
// output; and what the view's own repaint costs in the main thread's processor time (the
// event processing that finds what changed and paints it) after a new screenful of coloured
// text filled to the right edge, and after one changed line. Both sides of the flood run
// /bin/cat of the same file; each must have done the work (status 0, all of the output
// shown or read), or the benchmark stops with the reason.
#include "Ploverkit/interface/terminal/TerminalScreenView.h"
#include "Ploverkit/interface/terminal/TerminalView.h"
#include "Ploverkit/runs/process/PKManagedProcess.h"
#include "Ploverkit/runs/session/ScriptRunSession.h"
#include "Ploverkit/runs/terminal/TerminalScreen.h"
#include "support/BenchCheck.h"
#include "support/RawTerminalReader.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <span>
#include <string>
#include <thread>
#include <vector>

using namespace ploverkit;
using namespace ploverkit::bench;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t kOutputSize = 50u * 1000u * 1000u;
constexpr int kColumns = 200;
constexpr int kRows = 50;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// An `ls --color`-like line with 16, 256 and true colours, bold and underline.
std::string colouredLine(std::size_t index) {
    return "\x1b[1;34msrc\x1b[0m  \x1b[32mbuild.sh\x1b[0m  \x1b[38;5;208mpackage.json\x1b[0m  "
           "\x1b[38;2;90;200;250mREADME.md\x1b[0m  \x1b[4;35mnode_modules\x1b[0m  \x1b[41;37m " +
           std::to_string(index) + " \x1b[0m  \x1b[7mtsconfig.json\x1b[0m  dist  coverage\n";
}

// Writes the output file and gives its content, for what a run of it must show.
std::string writeOutputFile(const std::string& path) {
    std::ofstream file(path, std::ios::binary);
    std::string content;
    content.reserve(kOutputSize + (1u << 20));
    std::string block;
    for (std::size_t index = 0; content.size() < kOutputSize; ++index) {
        block += colouredLine(index);
        if (block.size() >= (1u << 20)) {
            file.write(block.data(), std::streamsize(block.size()));
            content += block;
            block.clear();
        }
    }
    return content;
}

// The view keeps a margin at its right edge, beside the cells.
QSize viewSizeFor(const QSizeF& cell) {
    return {static_cast<int>(std::ceil(cell.width() * kColumns + TerminalScreen::kRightMargin)),
            static_cast<int>(std::ceil(cell.height() * kRows))};
}

struct FloodFigures {
    std::string failure; // empty when the run showed all of its output
    double seconds = 0;
    double worstTimerDelayMs = 0;
    int paints = 0;
    double tightestPaintGapMs = -1;
    int pairsCloserThanPacing = 0;
};

// Notes the gap between each two paints of the view.
class PaintClock final : public QObject {
public:
    explicit PaintClock(FloodFigures& figures)
        : figures_(figures) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            if (sincePaint_.isValid()) {
                const double gap = double(sincePaint_.nsecsElapsed()) / 1e6;
                if (figures_.tightestPaintGapMs < 0 || gap < figures_.tightestPaintGapMs)
                    figures_.tightestPaintGapMs = gap;
                if (gap < TerminalView::kRepaintIntervalMilliseconds)
                    ++figures_.pairsCloserThanPacing;
            }
            sincePaint_.restart();
        }
        return false;
    }

private:
    FloodFigures& figures_;
    QElapsedTimer sincePaint_;
};

FloodFigures runFlood(const std::string& file, const QString& folder, std::int64_t expectedText) {
    auto session =
        ScriptRunSession::create(ProjectScript{QStringLiteral("cat"), {}}, PackageManager::npm);
    TerminalScreenView host(std::shared_ptr<TerminalScreen>(session, &session->screen()), false);
    host.resize(viewSizeFor(TerminalView::measuredCellSize()));
    host.show();
    QApplication::processEvents();
    TerminalView& view = *host.hostedView();

    FloodFigures figures;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        figures.worstTimerDelayMs =
            std::max(figures.worstTimerDelayMs, double(sinceTick.nsecsElapsed()) / 1e6 - 10.0);
        sinceTick.restart();
    });
    PaintClock paintClock(figures);
    view.installEventFilter(&paintClock);

    const int paintsBefore = view.paintCount();
    const auto start = Clock::now();
    session->launchProcess(QStringLiteral("/bin/cat"), {QString::fromStdString(file)},
                           {{QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin")}}, folder,
                           QStringLiteral("cat"));
    sinceTick.start();
    ticker.start(10);
    spinUntilEnded(*session);
    figures.seconds = secondsSince(start);
    figures.paints = view.paintCount() - paintsBefore;
    figures.failure = runFailure(*session, expectedText, "the flood's run").value_or("");
    return figures;
}

// The same `cat` read by a bare pseudo-terminal reader; a failure unless it started, read at
// least the file's bytes and ended with status 0.
Timed runRawReader(const std::string& file, const QString& folder) {
    const auto start = Clock::now();
    auto process = std::make_shared<PKManagedProcess>(
        "/bin/cat", std::vector<std::string>{file},
        PKManagedProcess::Environment{{"PATH", "/usr/bin:/bin"}}, folder.toStdString());
    process->setTerminalColumns(kColumns);
    process->setTerminalRows(kRows);
    return readWholeRun(*process, start, kOutputSize, "the raw reader's cat");
}

// One row of 200 cells in coloured words, bold every third.
QByteArray colouredRow(int row, int round) {
    QByteArray line;
    int cells = 0;
    for (int word = 0; cells < kColumns; ++word) {
        const int length = std::min(kColumns - cells, 3 + (row + word + round) % 9);
        line += "\x1b[" + QByteArray::number(31 + (row + word + round) % 7) +
                (word % 3 == 0 ? ";1m" : ";22m");
        for (int i = 0; i < length; ++i)
            line += char('a' + (row + word + i + round) % 26);
        cells += length;
    }
    return line + "\x1b[0m";
}

// A screenful of coloured words filling every row to the right edge, different each round.
QByteArray filledScreen(int round) {
    QByteArray out = "\x1b[H";
    for (int row = 0; row < kRows; ++row) {
        out += colouredRow(row, round);
        if (row + 1 < kRows)
            out += "\r\n";
    }
    return out;
}

// The main thread's processor time: what the work costs, whatever else the machine runs.
double threadCpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

struct RepaintFigures {
    std::string failure; // empty when the view painted the screen it measures
    double fullMs = 0;
    double oneLineMs = 0;
    double renderMs = 0;
};

// The view's own repaint after `change`: the pacing is waited out first, then the event
// processing is timed from the repaint timer (which finds the rows that changed) to the end
// of the paint.
double repaintMilliseconds(TerminalView& view, TerminalScreen& screen, const QByteArray& change) {
    screen.feed(change);
    std::this_thread::sleep_for(
        std::chrono::milliseconds(TerminalView::kRepaintIntervalMilliseconds + 7));
    const int before = view.paintCount();
    const double start = threadCpuMilliseconds();
    while (view.paintCount() == before)
        QApplication::processEvents();
    return threadCpuMilliseconds() - start;
}

// What painting alone costs: the widget rendered into an image.
double renderMilliseconds(TerminalView& view, TerminalScreen& screen, const QByteArray& change) {
    screen.feed(change);
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    const double start = threadCpuMilliseconds();
    view.render(&image);
    return threadCpuMilliseconds() - start;
}

RepaintFigures repaintCosts() {
    auto screen = std::make_shared<TerminalScreen>();
    TerminalScreenView host(screen, false);
    host.resize(viewSizeFor(TerminalView::measuredCellSize()));
    host.show();
    QApplication::processEvents();
    TerminalView& view = *host.hostedView();
    if (screen->columns() != kColumns || screen->rows() != kRows)
        return {"the view has " + std::to_string(screen->columns()) + " x " +
                std::to_string(screen->rows()) + " cells, not the measured " +
                std::to_string(kColumns) + " x " + std::to_string(kRows)};
    constexpr int kRounds = 60;
    std::vector<double> full;
    std::vector<double> oneLine;
    std::vector<double> render;
    repaintMilliseconds(view, *screen, filledScreen(0));
    for (int round = 1; round <= kRounds; ++round) {
        render.push_back(renderMilliseconds(view, *screen, filledScreen(round + 5000)));
        full.push_back(repaintMilliseconds(view, *screen, filledScreen(round)));
        oneLine.push_back(repaintMilliseconds(view, *screen,
                                              "\x1b"
                                              "7\x1b[25;1H" +
                                                  colouredRow(24, round + 1000) +
                                                  "\x1b"
                                                  "8"));
    }
    return {{}, median(full), median(oneLine), median(render)};
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir folder;
    if (!folder.isValid())
        return benchmarkFailed("no temporary folder");
    const std::string file = folder.path().toStdString() + "/coloured.txt";
    const std::int64_t expectedText = loggedTextSize(writeOutputFile(file));

    const RepaintFigures repaint = repaintCosts();
    if (!repaint.failure.empty())
        return benchmarkFailed(repaint.failure);
    std::printf("full repaint of a %d x %d screen filled to the right edge with coloured text: "
                "%.2f ms (target under 4 ms)\n",
                kColumns, kRows, repaint.fullMs);
    std::printf("  of which painting alone (rendered into an image): %.2f ms\n", repaint.renderMs);
    std::printf("repaint after one changed line: %.2f ms, %.3f of a full repaint (target under "
                "0.1)\n",
                repaint.oneLineMs, repaint.oneLineMs / repaint.fullMs);

    // Both sides run /bin/cat of the same file directly, without a package manager.
    const FloodFigures flood = runFlood(file, folder.path(), expectedText);
    if (!flood.failure.empty())
        return benchmarkFailed(flood.failure);
    const Timed raw = runRawReader(file, folder.path());
    if (!raw.ok())
        return benchmarkFailed(raw.failure);
    if (flood.paints < 2)
        return benchmarkFailed("the view painted " + std::to_string(flood.paints) +
                               " times during the flood: no gaps to measure");
    std::printf("50 MB of coloured output (cat of a file) into a visible %d x %d view: %.2f s "
                "(raw pty reader of the same cat %.2f s, %.1fx)\n",
                kColumns, kRows, flood.seconds, raw.seconds, flood.seconds / raw.seconds);
    std::printf("  worst delay of a 10 ms timer: %.1f ms (target under 50 ms)\n",
                flood.worstTimerDelayMs);
    std::printf("  repaints: %d in %.2f s, %.2f per 33 ms; pairs of repaints closer than 33 ms: "
                "%d (target 0), the tightest %.1f ms apart\n",
                flood.paints, flood.seconds, flood.paints / (flood.seconds * 1000.0 / 33.0),
                flood.pairsCloserThanPacing, flood.tightestPaintGapMs);
    return 0;
}
