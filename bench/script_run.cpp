// A script that cats a generated 200 MB text file, run to its end three ways side by side,
// each the same `<manager> run cat`: through a ScriptRunSession (log, screen and prompt
// detection), through a bare pseudo-terminal reader, and in a tmux window. Each side must
// have done the work (ended with status 0, shown or read the whole file), or the benchmark
// stops with the reason and prints no ratio. Prints the three times, their
// ratios and the resident-memory growth of the session run. Then the same for 200 MB of
// coloured output (an SGR sequence every few words), session and raw reader in alternating
// rounds, medians of five. Then feeds 200 MB of output directly into a run's log, screen and prompt
// detection, in 64 KiB chunks, and prints the ingest speed for plain, coloured and mixed
// output at 80 and 200 columns (with `--ingest`, only that, medians of five rounds); plain
// lines both with bare line feeds and with the CR LF a pty's line discipline makes of them.
#include "Ploverkit/projects/ToolResolver.h"
#include "Ploverkit/runs/process/PKManagedProcess.h"
#include "Ploverkit/runs/session/ProcessOutputLog.h"
#include "Ploverkit/runs/session/PromptDetector.h"
#include "Ploverkit/runs/session/ScriptRunSession.h"
#include "Ploverkit/runs/terminal/TerminalScreen.h"
#include "support/BenchCheck.h"
#include "support/RawTerminalReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace ploverkit;
using namespace ploverkit::bench;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t kFileSize = 200u * 1000u * 1000u;
constexpr std::size_t kChunkSize = 64u * 1024u;
constexpr int kColumns = 200;
constexpr int kRows = 50;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

long residentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

// Lines of ordinary build output, ~80 columns.
std::string plainLine(std::size_t index) {
    return "[build] compiled module src/components/widget" + std::to_string(index) +
           ".tsx in 12 ms, size 4.2 kB, ok\n";
}

// The same lines as a program's output reaches the screen through a pty, whose line
// discipline turns each line feed into a carriage return and a line feed.
std::string plainPtyLine(std::size_t index) {
    std::string line = plainLine(index);
    line.insert(line.size() - 1, 1, '\r');
    return line;
}

// Test-runner lines with a colour or attribute change every few words.
std::string colouredLine(std::size_t index) {
    return "\x1b[32m\xE2\x9C\x93\x1b[0m \x1b[1mtest suite " + std::to_string(index % 300) +
           "\x1b[22m renders the \x1b[36mcomponent\x1b[39m with props \x1b[90m(" +
           std::to_string(index % 97) + " ms)\x1b[0m\n";
}

// Writes the 200 MB file and gives its content, for what a run of it must show.
std::string writeTextFile(const std::string& path, std::string (*line)(std::size_t) = plainLine) {
    std::ofstream file(path, std::ios::binary);
    std::string content;
    content.reserve(kFileSize + 4096);
    std::string block;
    for (std::size_t index = 0; content.size() < kFileSize; ++index) {
        block += line(index);
        if (block.size() >= (1u << 20) || content.size() + block.size() >= kFileSize) {
            file.write(block.data(), std::streamsize(block.size()));
            content += block;
            block.clear();
        }
    }
    return content;
}

std::string findTool(const char* name) {
    QString path = QStandardPaths::findExecutable(QString::fromUtf8(name),
                                                  {QString::fromUtf8(PLOVERKIT_TOOLS_BIN)});
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(QString::fromUtf8(name));
    return path.toStdString();
}

QMap<QString, QString> runEnvironment() {
    QMap<QString, QString> environment;
    environment.insert(QStringLiteral("PATH"), QString::fromUtf8(PLOVERKIT_TOOLS_BIN) +
                                                   QStringLiteral(":/usr/local/bin:/usr/bin:/bin"));
    environment.insert(QStringLiteral("HOME"), QDir::homePath());
    return environment;
}

// The run of `script` through a ScriptRunSession to its end, with the growth of resident
// memory meanwhile; a failure unless it succeeded and its log holds all the text the file
// makes (and the manager's echo of the command).
Timed runSession(const ResolvedTool& tool, const QString& folder, std::int64_t expectedText,
                 long& memoryGrowthKb, const QString& script = QStringLiteral("cat")) {
    auto session = ScriptRunSession::create(ProjectScript{script, {}}, PackageManager::bun);
    session->screen().resize(kColumns, kRows);
    const long before = residentKilobytes();
    long peak = before;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout,
                     [&] { peak = std::max(peak, residentKilobytes()); });
    sampler.start(20);
    const auto start = Clock::now();
    session->startRun(tool, folder);
    spinUntilEnded(*session);
    const double seconds = secondsSince(start);
    peak = std::max(peak, residentKilobytes());
    memoryGrowthKb = peak - before;
    if (auto failure =
            runFailure(*session, expectedText, "the session's run of " + script.toStdString()))
        return Timed::failed(std::move(*failure));
    return {seconds, {}};
}

// The same run read by a bare pseudo-terminal reader; a failure unless it started, read at
// least the file's bytes and ended with status 0.
Timed runRawReader(const ResolvedTool& tool, const QString& folder, std::size_t expectedBytes,
                   const std::string& script = "cat") {
    PKManagedProcess::Environment environment;
    for (auto it = tool.environment.constBegin(); it != tool.environment.constEnd(); ++it)
        environment.emplace_back(it.key().toStdString(), it.value().toStdString());
    environment.emplace_back("TERM", "xterm-256color");
    const auto start = Clock::now();
    auto process = std::make_shared<PKManagedProcess>(tool.executableURL.toStdString(),
                                                      std::vector<std::string>{"run", script},
                                                      environment, folder.toStdString());
    process->setTerminalColumns(kColumns);
    process->setTerminalRows(kRows);
    return readWholeRun(*process, start, expectedBytes, "the raw reader's run");
}

// The same command (`<manager> run <script>` in the project) in a tmux window of the same
// size; a failure unless tmux ran it and it ended with status 0.
Timed runTmux(const std::string& tmux, const std::string& manager, const QString& folder,
              const std::string& script = "cat") {
    const std::string socket = "ploverkit-bench-" + std::to_string(::getpid());
    const std::string statusFile = folder.toStdString() + "/tmux-status";
    std::remove(statusFile.c_str());
    const std::string window = "cd '" + folder.toStdString() + "' && '" + manager + "' run " +
                               script + "; echo $? > '" + statusFile + "'; '" + tmux + "' -L " +
                               socket + " wait-for -S done";
    const std::string command = "'" + tmux + "' -L " + socket +
                                " -f /dev/null new-session -d -x 200 -y 50 \"" + window +
                                "\" \\; wait-for done";
    const auto start = Clock::now();
    const int status = std::system(command.c_str());
    const double seconds = secondsSince(start);
    std::system(("'" + tmux + "' -L " + socket + " kill-server 2>/dev/null").c_str());
    if (status != 0)
        return Timed::failed("tmux failed (" +
                             (WIFEXITED(status)
                                  ? "exit status " + std::to_string(WEXITSTATUS(status))
                                  : std::string("ended by a signal")) +
                             ")");
    std::ifstream written(statusFile);
    int ran = -1;
    if (!(written >> ran) || ran != 0)
        return Timed::failed("the run in tmux ended with status " + std::to_string(ran));
    return {seconds, {}};
}

// The quickest of `rounds` timings, or the first failure.
Timed quickest(std::initializer_list<Timed> rounds) {
    Timed best = Timed::failed("no round");
    for (const Timed& round : rounds) {
        if (!round.ok())
            return round;
        if (!best.ok() || round.seconds < best.seconds)
            best = round;
    }
    return best;
}

// Output of the four kinds a run shows: plain lines, coloured lines, progress redrawn in
// place, and wide characters.
std::string mixedBlock() {
    std::string block;
    for (int index = 0; index < 200; ++index) {
        block += plainLine(std::size_t(index));
        block += "\x1b[32m✓\x1b[0m \x1b[1mtest\x1b[22m suite \x1b[38;5;208m" +
                 std::to_string(index) + "\x1b[0m passed \x1b[38;2;10;200;90m(3 ms)\x1b[0m\n";
        for (int step = 0; step <= 100; step += 20)
            block += "\rdownloading [" + std::string(std::size_t(step / 5), '#') +
                     std::string(std::size_t(20 - step / 5), ' ') + "] " + std::to_string(step) +
                     "%";
        block += "\n";
        block += "构建完成：页面 " + std::to_string(index) + " 已生成，共计 😀 个文件\n";
    }
    return block;
}

double ingest(const std::string& pattern, int parts = 7, int columns = kColumns) {
    ProcessOutputLog log;
    TerminalScreen screen;
    screen.resize(columns, kRows);
    PromptDetector detector([](std::uint64_t, bool) {});
    std::string chunk;
    chunk.reserve(kChunkSize + pattern.size());
    std::size_t fed = 0;
    std::size_t offset = 0;
    const auto start = Clock::now();
    while (fed < kFileSize) {
        chunk.clear();
        while (chunk.size() < kChunkSize) {
            const std::size_t take = std::min(pattern.size() - offset, kChunkSize - chunk.size());
            chunk.append(pattern, offset, take);
            offset = (offset + take) % pattern.size();
        }
        if (parts & 1)
            log.append(chunk);
        if (parts & 2)
            screen.feed(QByteArrayView(chunk.data(), qsizetype(chunk.size())));
        if (parts & 4)
            detector.appendOutput(chunk);
        fed += chunk.size();
    }
    return double(fed) / 1e6 / secondsSince(start);
}

// Medians of five rounds, plain and coloured taken in turn, so that a busy moment of the
// machine hits neither alone.
int printIngestSpeeds() {
    std::string plain;
    for (std::size_t index = 0; plain.size() < (1u << 20); ++index)
        plain += plainLine(index);
    // Bare line feeds leave the cursor in its column, so at 80 columns nearly every line
    // starts at the row's end and wraps; through a pty each line starts at the left.
    std::string plainPty;
    for (std::size_t index = 0; plainPty.size() < (1u << 20); ++index)
        plainPty += plainPtyLine(index);
    std::string coloured;
    for (std::size_t index = 0; coloured.size() < (1u << 20); ++index)
        coloured += colouredLine(index);
    for (const int columns : {80, kColumns}) {
        std::array<double, 5> plainSpeeds{};
        std::array<double, 5> plainPtySpeeds{};
        std::array<double, 5> colouredSpeeds{};
        for (std::size_t round = 0; round < plainSpeeds.size(); ++round) {
            plainSpeeds[round] = ingest(plain, 7, columns);
            plainPtySpeeds[round] = ingest(plainPty, 7, columns);
            colouredSpeeds[round] = ingest(coloured, 7, columns);
        }
        std::sort(plainSpeeds.begin(), plainSpeeds.end());
        std::sort(plainPtySpeeds.begin(), plainPtySpeeds.end());
        std::sort(colouredSpeeds.begin(), colouredSpeeds.end());
        std::printf("log+screen+prompt ingest at %d columns, medians of 5: plain %.0f MB/s "
                    "(target >= 120), coloured %.0f MB/s (target >= 60); plain lines ended "
                    "by CR LF as a pty gives them %.0f MB/s\n",
                    columns, plainSpeeds[2], colouredSpeeds[2], plainPtySpeeds[2]);
    }
    const double plainSpeed = ingest(plain);
    const double mixedSpeed = ingest(mixedBlock());
    // Each part alone, plain output (prompt detection: the main thread's share).
    const double logSpeed = ingest(plain, 1);
    const double screenSpeed = ingest(plain, 2);
    const double promptSpeed = ingest(plain, 4);
    std::printf("log+screen+prompt ingest, 64 KiB chunks: plain %.0f MB/s (target >= 60), "
                "mixed %.0f MB/s\n",
                plainSpeed, mixedSpeed);
    std::printf("  alone: log %.0f MB/s, screen %.0f MB/s, prompt hand-over %.0f MB/s\n", logSpeed,
                screenSpeed, promptSpeed);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // `--ingest` measures only the in-process pipeline, which needs no package manager.
    const bool ingestOnly = argc > 1 && std::string(argv[1]) == "--ingest";
    if (ingestOnly)
        return printIngestSpeeds();
    std::string manager = findTool("bun");
    if (manager.empty())
        manager = findTool("npm");
    if (manager.empty())
        return benchmarkFailed("neither bun nor npm is installed");
    const std::string tmux = toolOnPath("tmux");
    if (tmux.empty())
        return benchmarkFailed("tmux is not installed (not on PATH)");
    QTemporaryDir folder;
    if (!folder.isValid())
        return benchmarkFailed("no temporary folder");
    const std::string file = folder.filePath(QStringLiteral("output.txt")).toStdString();
    const std::int64_t plainText = loggedTextSize(writeTextFile(file));
    {
        std::ofstream package(folder.filePath(QStringLiteral("package.json")).toStdString());
        package << R"({"name":"bench","private":true,"scripts":{"cat":"cat output.txt",)"
                << R"("colour":"cat coloured.txt"}})";
    }

    const ResolvedTool tool{QString::fromStdString(manager), runEnvironment()};
    std::printf("script: %s run cat (cat of a %zu MB file), the same command for all three\n",
                manager.c_str(), kFileSize / 1000000);

    // Warm the file cache and the manager once.
    if (const Timed warm = runRawReader(tool, folder.path(), kFileSize); !warm.ok())
        return benchmarkFailed(warm.failure);
    // Interleaved, best of two, so that a busy moment of the machine hits neither alone.
    long memoryGrowthKb = 0;
    long growthKb = 0;
    const Timed firstSession = runSession(tool, folder.path(), plainText, growthKb);
    memoryGrowthKb = std::max(memoryGrowthKb, growthKb);
    const Timed firstRaw = runRawReader(tool, folder.path(), kFileSize);
    const Timed secondSession = runSession(tool, folder.path(), plainText, growthKb);
    memoryGrowthKb = std::max(memoryGrowthKb, growthKb);
    const Timed secondRaw = runRawReader(tool, folder.path(), kFileSize);
    const Timed session = quickest({firstSession, secondSession});
    const Timed raw = quickest({firstRaw, secondRaw});
    const Timed tmuxRun = runTmux(tmux, manager, folder.path());
    for (const Timed* side : {&session, &raw, &tmuxRun})
        if (!side->ok())
            return benchmarkFailed(side->failure);

    std::printf("session: %.2f s   raw pty reader: %.2f s   tmux: %.2f s\n", session.seconds,
                raw.seconds, tmuxRun.seconds);
    std::printf("session / raw: %.2fx (target <= 1.2x)   session / tmux: %.2fx (target < 1)\n",
                session.seconds / raw.seconds, session.seconds / tmuxRun.seconds);
    std::printf("resident memory growth during the session run: %.1f MB (target < 64 MB)\n",
                double(memoryGrowthKb) / 1024.0);

    // Coloured output: session and raw reader in turns, medians of five rounds each.
    const std::string colouredFile = folder.filePath(QStringLiteral("coloured.txt")).toStdString();
    const std::int64_t colouredText = loggedTextSize(writeTextFile(colouredFile, colouredLine));
    if (const Timed warm = runRawReader(tool, folder.path(), kFileSize, "colour"); !warm.ok())
        return benchmarkFailed(warm.failure);
    std::array<double, 5> colouredSessions{};
    std::array<double, 5> colouredRaw{};
    for (std::size_t round = 0; round < colouredSessions.size(); ++round) {
        const Timed ours =
            runSession(tool, folder.path(), colouredText, growthKb, QStringLiteral("colour"));
        const Timed theirs = runRawReader(tool, folder.path(), kFileSize, "colour");
        for (const Timed* side : {&ours, &theirs})
            if (!side->ok())
                return benchmarkFailed(side->failure);
        colouredSessions[round] = ours.seconds;
        colouredRaw[round] = theirs.seconds;
    }
    std::sort(colouredSessions.begin(), colouredSessions.end());
    std::sort(colouredRaw.begin(), colouredRaw.end());
    std::printf("coloured, medians of 5 alternating rounds: session %.2f s   raw pty reader "
                "%.2f s   session / raw: %.2fx (target <= 1.1x)\n",
                colouredSessions[2], colouredRaw[2], colouredSessions[2] / colouredRaw[2]);

    return printIngestSpeeds();
}
