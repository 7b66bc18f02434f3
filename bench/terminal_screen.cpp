// Throughput of TerminalScreen on typical script output, beside libvterm's own screen
// layer (VTermScreen) fed the same bytes in the same run, and beside libvterm's bare state
// layer (parsing only, nothing kept) as the ceiling, at the default size and at the 200 x 50
// a run's screen usually has; then the memory of a full scroll-back at 200 columns. After
// each workload the three must have their cursor in the same place, or the benchmark stops.
#include "Ploverkit/runs/terminal/TerminalScreen.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <string>
#include <utility>
#include <vector>
#include <vterm.h>

using namespace ploverkit;

namespace {

constexpr std::size_t kChunk = 64 * 1024;
constexpr std::size_t kBytesPerWorkload = 50u * 1000 * 1000; // four workloads: 200 MB
constexpr int kRounds = 5;

struct Workload {
    const char* name;
    std::string pattern; // repeated until kBytesPerWorkload
};

std::string plainLines() {
    std::string out;
    for (int i = 0; out.size() < 4u << 20; ++i)
        out += "[" + std::to_string(i % 997) + "/997] Compiling src/module_" +
               std::to_string(i % 41) + "/source_file_" + std::to_string(i) +
               ".cpp with -O2 -Wall\r\n";
    return out;
}

std::string colouredLines() {
    std::string out;
    for (int i = 0; out.size() < 4u << 20; ++i)
        out += "\x1b[32m\xE2\x9C\x93\x1b[0m \x1b[1mtest suite " + std::to_string(i % 300) +
               "\x1b[22m renders the \x1b[36mcomponent\x1b[39m with props \x1b[90m(" +
               std::to_string(i % 97) + " ms)\x1b[0m\r\n";
    return out;
}

std::string progressRedraws() {
    std::string out;
    for (int i = 0; out.size() < 4u << 20; ++i) {
        const int percent = i % 101;
        out += "\r\x1b[2K[" + std::string(static_cast<std::size_t>(percent / 4), '#') +
               std::string(static_cast<std::size_t>(25 - percent / 4), '.') + "] " +
               std::to_string(percent) + "% " + std::to_string(i) + "/50000 packages";
        if (percent == 100)
            out += "\r\n";
    }
    return out;
}

std::string wideLines() {
    std::string out;
    for (int i = 0; out.size() < 4u << 20; ++i)
        out += "ビルド完了 " + std::to_string(i) +
               " 件のファイルを処理しました 中文输出 🙂 ok\r\n";
    return out;
}

using Feed = std::function<void(const char*, std::size_t)>;

std::pair<int, int> cursorOf(VTerm* vt) {
    VTermPos position{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt), &position);
    return {position.row, position.col};
}

// One emulator under test, kept for the whole workload like a long run.
class Contender {
public:
    virtual ~Contender() = default;
    virtual void feed(const char* bytes, std::size_t length) = 0;
    // Where the cursor is (row, column): after the same bytes, the same place on each.
    virtual std::pair<int, int> cursor() const = 0;
};

class OurScreen final : public Contender {
public:
    OurScreen(int rows, int columns) { screen_.resize(columns, rows); }
    void feed(const char* bytes, std::size_t length) override {
        screen_.feed(QByteArrayView(bytes, static_cast<qsizetype>(length)));
    }
    std::pair<int, int> cursor() const override {
        const TerminalCursor cursor = screen_.cursor();
        return {cursor.row, cursor.column};
    }

private:
    TerminalScreen screen_;
};

// libvterm's screen layer with a scroll-back callback that keeps nothing, so it is timed
// at its best.
class LibvtermScreen final : public Contender {
public:
    LibvtermScreen(int rows, int columns)
        : vt_(vterm_new(rows, columns)) {
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        static const VTermScreenCallbacks callbacks{
            .damage = nullptr,
            .moverect = nullptr,
            .movecursor = nullptr,
            .settermprop = nullptr,
            .bell = nullptr,
            .resize = nullptr,
            .sb_pushline = [](int, const VTermScreenCell*, void*) { return 1; },
            .sb_popline = nullptr,
        };
        vterm_screen_set_callbacks(screen_, &callbacks, nullptr);
        vterm_screen_enable_altscreen(screen_, 1);
        vterm_screen_reset(screen_, 1);
    }
    ~LibvtermScreen() override { vterm_free(vt_); }
    void feed(const char* bytes, std::size_t length) override {
        vterm_input_write(vt_, bytes, length);
        vterm_screen_flush_damage(screen_);
    }
    std::pair<int, int> cursor() const override { return cursorOf(vt_); }

private:
    VTerm* vt_;
    VTermScreen* screen_ = nullptr;
};

// libvterm's state layer with callbacks that do nothing: what parsing alone costs, the
// ceiling for anything built on libvterm.
class BareState final : public Contender {
public:
    BareState(int rows, int columns)
        : vt_(vterm_new(rows, columns)) {
        vterm_set_utf8(vt_, 1);
        VTermState* state = vterm_obtain_state(vt_);
        static const VTermStateCallbacks callbacks{
            .putglyph = [](VTermGlyphInfo*, VTermPos, void*) { return 1; },
            .movecursor = [](VTermPos, VTermPos, int, void*) { return 1; },
            .scrollrect = [](VTermRect, int, int, void*) { return 1; },
            .moverect = nullptr,
            .erase = [](VTermRect, int, void*) { return 1; },
            .initpen = nullptr,
            .setpenattr = [](VTermAttr, VTermValue*, void*) { return 1; },
            .settermprop = [](VTermProp, VTermValue*, void*) { return 1; },
            .bell = nullptr,
            .resize = nullptr,
            .setlineinfo = nullptr,
        };
        vterm_state_set_callbacks(state, &callbacks, nullptr);
        vterm_state_reset(state, 1);
    }
    ~BareState() override { vterm_free(vt_); }
    void feed(const char* bytes, std::size_t length) override {
        vterm_input_write(vt_, bytes, length);
    }
    std::pair<int, int> cursor() const override { return cursorOf(vt_); }

private:
    VTerm* vt_;
};

// Feeds `bytes` bytes of the repeated pattern from `offset` on; returns the seconds taken.
double feedRound(Contender& contender, const std::string& pattern, std::size_t& offset,
                 std::size_t bytes) {
    const auto start = std::chrono::steady_clock::now();
    while (bytes > 0) {
        if (offset >= pattern.size())
            offset = 0;
        const std::size_t length = std::min({kChunk, pattern.size() - offset, bytes});
        contender.feed(pattern.data() + offset, length);
        offset += length;
        bytes -= length;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Result {
    double best = 0;    // MB/s of the fastest round
    double seconds = 0; // all rounds
};

double scrollbackMegabytes() {
    const std::size_t before = mallinfo2().uordblks;
    TerminalScreen screen;
    screen.resize(200, 50);
    std::string chunk;
    for (int i = 0; i < 10'100; ++i) {
        std::string line = "\x1b[3" + std::to_string(i % 8) + "m" + std::to_string(i) + "\x1b[0m ";
        while (line.size() < 210)
            line += "lorem ipsum dolor sit amet ";
        line.resize(210);
        chunk += line + "\r\n";
        if (chunk.size() > kChunk) {
            screen.feed(chunk);
            chunk.clear();
        }
    }
    screen.feed(chunk);
    const std::size_t used = mallinfo2().uordblks - before;
    std::printf("scroll-back: %d lines at %d columns\n", screen.scrollbackCount(),
                screen.columns());
    return static_cast<double>(used) / (1024.0 * 1024.0);
}

// Runs the four workloads on a terminal of the given size and prints the speeds; false (with
// the reason on standard error) when the three did not end a workload with the cursor in the
// same place, as they must after the same bytes.
bool compareAt(const std::vector<Workload>& workloads, int rows, int columns) {
    std::printf("terminal %d x %d; per workload %zu MB in %zu KiB chunks, fed in %d rounds "
                "that take turns; MB/s of the fastest round (all rounds)\n",
                columns, rows, kBytesPerWorkload / 1000000, kChunk / 1024, kRounds);
    std::printf("%-22s %22s %22s %7s %14s\n", "workload", "TerminalScreen", "VTermScreen", "ratio",
                "bare state");
    double ourSeconds = 0;
    double theirSeconds = 0;
    for (const Workload& workload : workloads) {
        OurScreen ours(rows, columns);
        LibvtermScreen theirs(rows, columns);
        BareState bare(rows, columns);
        Contender* contenders[3] = {&ours, &theirs, &bare};
        Result results[3];
        std::size_t offsets[3] = {0, 0, 0};
        const std::size_t perRound = kBytesPerWorkload / kRounds;
        for (int round = 0; round < kRounds; ++round) {
            for (int i = 0; i < 3; ++i) {
                const double seconds =
                    feedRound(*contenders[i], workload.pattern, offsets[i], perRound);
                results[i].seconds += seconds;
                results[i].best =
                    std::max(results[i].best, static_cast<double>(perRound) / 1e6 / seconds);
            }
        }
        auto overall = [&](const Result& r) {
            return static_cast<double>(perRound * kRounds) / 1e6 / r.seconds;
        };
        if (ours.cursor() != theirs.cursor() || ours.cursor() != bare.cursor()) {
            std::fflush(stdout);
            std::fprintf(stderr,
                         "benchmark failed: after %s the cursors differ (ours %d,%d, libvterm's "
                         "screen %d,%d, bare state %d,%d)\n",
                         workload.name, ours.cursor().first, ours.cursor().second,
                         theirs.cursor().first, theirs.cursor().second, bare.cursor().first,
                         bare.cursor().second);
            return false;
        }
        ourSeconds += results[0].seconds;
        theirSeconds += results[1].seconds;
        std::printf("%-22s %6.1f MB/s (%6.1f) %6.1f MB/s (%6.1f) %6.2fx %6.1f MB/s\n",
                    workload.name, results[0].best, overall(results[0]), results[1].best,
                    overall(results[1]), results[0].best / results[1].best, results[2].best);
    }
    const double total = static_cast<double>(workloads.size() * kBytesPerWorkload) / 1e6;
    std::printf("%-22s %6.1f MB/s          %6.1f MB/s          %6.2fx\n", "all (200 MB)",
                total / ourSeconds, total / theirSeconds, theirSeconds / ourSeconds);
    return true;
}

} // namespace

int main() {
    const std::vector<Workload> workloads{
        {"plain lines", plainLines()},
        {"SGR-coloured lines", colouredLines()},
        {"\\r progress redraws", progressRedraws()},
        {"wide characters", wideLines()},
    };
    // The default size first, then the width a run's screen usually has.
    const TerminalScreen probe;
    if (!compareAt(workloads, probe.rows(), probe.columns()))
        return 1;
    std::printf("\n");
    if (!compareAt(workloads, 50, 200))
        return 1;

    const double megabytes = scrollbackMegabytes();
    std::printf("scroll-back memory: %.2f MB (limit 8 MB: %s)\n", megabytes,
                megabytes < 8.0 ? "ok" : "OVER");
    return megabytes < 8.0 ? 0 : 1;
}
