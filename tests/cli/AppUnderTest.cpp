#include "AppUnderTest.h"

#include "support/BlockedCall.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace ploverkit::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The main window cannot be smaller than this; the question always is.
constexpr int kMainWindowMinimumHeight = 420;

std::string linkTarget(const std::string& path) {
    std::error_code error;
    const fs::path target = fs::read_symlink(path, error);
    return error ? std::string() : target.string();
}

// The folder of the first npm on the test's own PATH: the machine's npm, wherever it is.
std::string npmFolder() {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':'))
        if (!folder.empty() && ::access((folder + "/npm").c_str(), X_OK) == 0)
            return folder;
    return "/usr/bin";
}

// The value of a "Name:\tvalue" line of /proc/<pid>/status, or "" when there is none.
std::string statusField(const std::string& status, const std::string& name) {
    const auto at = status.find("\n" + name + ":");
    if (at == std::string::npos)
        return {};
    const auto start = status.find_first_not_of(" \t", at + name.size() + 2);
    const auto end = status.find('\n', start);
    return start == std::string::npos ? std::string() : status.substr(start, end - start);
}

bool isAlive(pid_t pid) {
    // A zombie has ended (nobody in this sandbox may reap the application's orphans), but
    // only once it is its last thread: a killed process's main thread turns zombie while
    // its other threads are still ending, and until the last of them has, its descriptors
    // (the agent socket among them) stay open and accept connections.
    const std::string status = fileText("/proc/" + std::to_string(pid) + "/status");
    const std::string state = statusField(status, "State");
    if (state.empty())
        return false;
    return !state.starts_with("Z") || statusField(status, "Threads") != "1";
}

bool waitUntilGone(pid_t pid, std::chrono::milliseconds timeout) {
    return pollUntil([pid] { return !isAlive(pid); }, timeout, 20ms);
}

std::string commandLineOf(pid_t pid) {
    std::string words = fileText("/proc/" + std::to_string(pid) + "/cmdline");
    std::replace(words.begin(), words.end(), '\0', ' ');
    return words;
}

} // namespace

AppUnderTest::AppUnderTest(std::string executable)
    : executable_(std::move(executable)) {
    if (folder_.path().empty())
        return;
    root_ = fs::canonical(folder_.path()).string();
    socketPath_ = root_ + "/agent.sock";
    npmFolder_ = npmFolder();
    for (const char* name : {"home", "config", "runtime"})
        fs::create_directory(root_ + "/" + name);
    ::chmod((root_ + "/runtime").c_str(), 0700);
}

AppUnderTest::~AppUnderTest() {
    if (root_.empty())
        return;
    EXPECT_TRUE(quitApplication()) << "the application had to be killed";
    // Runs end as the application quits; give their last processes a moment to go.
    std::vector<pid_t> left = processesInFolders();
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!left.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
        left = processesInFolders();
    }
    for (const pid_t pid : left) {
        ADD_FAILURE() << "left running: " << pid << " " << commandLineOf(pid);
        ::kill(pid, SIGKILL);
    }
}

bool AppUnderTest::isReady() const {
    return !root_.empty() && display_.isRunning();
}

std::string AppUnderTest::makeProject(const std::string& name,
                                      const std::string& packageJson) const {
    const std::string path = root_ + "/" + name;
    fs::create_directories(path);
    std::ofstream(path + "/package.json") << packageJson;
    return path;
}

std::vector<std::string> AppUnderTest::environment() const {
    return {
        "HOME=" + root_ + "/home",
        "XDG_CONFIG_HOME=" + root_ + "/config",
        "XDG_RUNTIME_DIR=" + root_ + "/runtime",
        "PLOVERKIT_AGENT_SOCKET=" + socketPath_,
        "SHELL=/bin/sh",
        "PATH=" + npmFolder_ + ":/usr/bin:/bin",
        "DISPLAY=" + display_.name(),
        "QT_QPA_PLATFORM=xcb",
        "LC_ALL=C.UTF-8",
        // npm would otherwise ask the registry whether it is out of date.
        "npm_config_update_notifier=false",
    };
}

ExecutableResult AppUnderTest::run(const std::vector<std::string>& words,
                                   const std::string& folder) const {
    std::vector<std::string> arguments = {executable_};
    arguments.insert(arguments.end(), words.begin(), words.end());
    return runChildCommand(arguments, environment(), folder, 120s);
}

bool AppUnderTest::waitForStatusLine(const std::string& folder, const std::string& line) const {
    return pollUntil(
        [&] {
            return run({"status"}, folder).standardOutput.find("\n  " + line + "\n") !=
                   std::string::npos;
        },
        60s, 100ms);
}

std::unique_ptr<ChildCommand>
AppUnderTest::start(const std::vector<std::string>& words, const std::string& folder,
                    const std::vector<std::string>& extraEnvironment) const {
    std::vector<std::string> arguments = {executable_};
    arguments.insert(arguments.end(), words.begin(), words.end());
    std::vector<std::string> entries = environment();
    entries.insert(entries.end(), extraEnvironment.begin(), extraEnvironment.end());
    return std::make_unique<ChildCommand>(arguments, entries, folder);
}

std::unique_ptr<ChildCommand>
AppUnderTest::startApplication(const std::vector<std::string>& launcher,
                               const std::string& folder) const {
    std::vector<std::string> arguments = launcher;
    arguments.push_back(executable_);
    std::vector<std::string> variables = environment();
    variables.push_back("QT_FORCE_STDERR_LOGGING=1");
    return std::make_unique<ChildCommand>(arguments, variables, folder);
}

ExecutableResult AppUnderTest::xdotool(const std::vector<std::string>& words) const {
    std::vector<std::string> arguments = {"/usr/bin/xdotool"};
    arguments.insert(arguments.end(), words.begin(), words.end());
    return runChildCommand(arguments, {"DISPLAY=" + display_.name()}, "/", 30s);
}

std::vector<std::string> AppUnderTest::windowIds(const std::string& titlePattern) const {
    const auto found = xdotool({"search", "--onlyvisible", "--name", titlePattern});
    std::istringstream lines(found.standardOutput);
    std::vector<std::string> ids;
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            ids.push_back(line);
    return ids;
}

std::optional<std::string> AppUnderTest::windowByHeight(bool mainWindowHeight) const {
    for (const auto& id : windowIds()) {
        const auto geometry = xdotool({"getwindowgeometry", "--shell", id});
        const auto at = geometry.standardOutput.find("HEIGHT=");
        if (at == std::string::npos)
            continue;
        const int height = std::atoi(geometry.standardOutput.c_str() + at + 7);
        if ((height >= kMainWindowMinimumHeight) == mainWindowHeight)
            return id;
    }
    return std::nullopt;
}

std::optional<std::string> AppUnderTest::questionWindow() const {
    return windowByHeight(false);
}

std::optional<std::string> AppUnderTest::mainWindow() const {
    return windowByHeight(true);
}

bool AppUnderTest::closeMainWindow() const {
    // Asked again now and then: a request that reaches a window still being set up on a
    // loaded machine may go unheeded.
    const auto deadline = std::chrono::steady_clock::now() + 180s;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto window = mainWindow();
        if (!window)
            return true;
        display_.closeWindow(*window);
        if (waitForMainWindow(false, 2s))
            return true;
    }
    return false;
}

bool AppUnderTest::waitForMainWindow(bool shown, std::chrono::milliseconds timeout) const {
    return pollUntil([&] { return mainWindow().has_value() == shown; }, timeout, 100ms);
}

bool AppUnderTest::isQuestionShown() const {
    return questionWindow().has_value();
}

bool AppUnderTest::minimizeQuestion() const {
    const auto question = questionWindow();
    if (!question)
        return false;
    xdotool({"windowminimize", "--sync", *question});
    return pollUntil([this] { return !isQuestionShown(); }, 30s, 100ms);
}

void AppUnderTest::typeKeys(const std::string& window, const std::string& keys) const {
    // The window's shortcuts act only once the application has taken the focus in. Once
    // the server reports the focus on the window, its focus event is in the application's
    // queue ahead of the keys typed after, and the application handles the two in order.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    do {
        xdotool({"windowfocus", "--sync", window});
        const auto focused = xdotool({"getwindowfocus"}).standardOutput;
        if (focused.substr(0, focused.find('\n')) == window)
            break;
        std::this_thread::sleep_for(100ms);
    } while (std::chrono::steady_clock::now() < deadline);
    xdotool({"key", keys});
}

std::pair<int, int> AppUnderTest::windowSize(const std::string& window) const {
    const std::string geometry = xdotool({"getwindowgeometry", "--shell", window}).standardOutput;
    const auto value = [&](const std::string& name) {
        const auto at = geometry.find(name + "=");
        return at == std::string::npos ? 0 : std::atoi(geometry.c_str() + at + name.size() + 1);
    };
    return {value("WIDTH"), value("HEIGHT")};
}

void AppUnderTest::clickIn(const std::string& window, int x, int y) const {
    // Once the server has the pointer there (--sync), the move reaches the application
    // ahead of the click.
    xdotool({"mousemove", "--window", window, "--sync", std::to_string(x), std::to_string(y)});
    xdotool({"click", "1"});
}

bool AppUnderTest::waitForMenu(std::chrono::milliseconds timeout) const {
    return pollUntil(
        [this] {
            // A menu's window carries the application's class; its title is empty.
            std::istringstream lines(
                xdotool({"search", "--onlyvisible", "--class", "^Ploverkit$"}).standardOutput);
            for (std::string id; std::getline(lines, id);)
                if (!id.empty() && display_.isPopupShown(id))
                    return true;
            return false;
        },
        timeout);
}

bool AppUnderTest::waitUntilReadingTerminal(pid_t pid, std::chrono::milliseconds timeout) const {
    bool reading = false;
    // An ended process will never read; the wait stops there too.
    pollUntil(
        [&] {
            reading = waitsToReadItsTerminal(pid);
            return reading || !isAlive(pid);
        },
        timeout, 20ms);
    return reading;
}

void AppUnderTest::pressKeys(const std::string& keys) const {
    xdotool({"key", keys});
}

void AppUnderTest::typeText(const std::string& window, const std::string& text) const {
    typeKeys(window, "shift"); // takes the focus as typeKeys does; a lone Shift types nothing
    xdotool({"type", "--delay", "30", text});
}

bool AppUnderTest::waitForQuestion(std::chrono::milliseconds timeout) const {
    return pollUntil([this] { return isQuestionShown(); }, timeout, 100ms);
}

bool AppUnderTest::answerOpenQuestion(const std::string& key) const {
    return answerWindow([this] { return questionWindow(); }, key);
}

bool AppUnderTest::waitForWindowTitled(const std::string& title,
                                       std::chrono::milliseconds timeout) const {
    return pollUntil([&] { return !windowIds("^" + title).empty(); }, timeout, 100ms);
}

std::optional<std::string> AppUnderTest::windowTitled(const std::string& title) const {
    const auto found = windowIds("^" + title);
    if (found.empty())
        return std::nullopt;
    return found.front();
}

bool AppUnderTest::answerWindowTitled(const std::string& title, const std::string& key) const {
    // The window's name on the display ends in " — Ploverkit".
    return answerWindow(
        [this, pattern = "^" + title]() -> std::optional<std::string> {
            const auto found = windowIds(pattern);
            if (found.empty())
                return std::nullopt;
            return found.front();
        },
        key);
}

bool AppUnderTest::startWindowManager() {
    const std::vector<std::string> display = {"DISPLAY=" + display_.name()};
    windowManager_ = std::make_unique<ChildCommand>(
        std::vector<std::string>{"/usr/bin/openbox", "--sm-disable"}, display, "/");
    // It names itself on the root window through a window of its own once it has taken over.
    // One that failed to start never will; the wait stops there too.
    bool managing = false;
    pollUntil(
        [&] {
            if (!windowManager_->isStarted())
                return true;
            const std::string root =
                runChildCommand({"/usr/bin/xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, display,
                                "/", 30s)
                    .standardOutput;
            const auto at = root.find("window id # ");
            if (at == std::string::npos)
                return false;
            const std::string id = root.substr(at + 12, root.find('\n', at) - at - 12);
            const auto name =
                runChildCommand({"/usr/bin/xprop", "-id", id, "_NET_WM_NAME"}, display, "/", 30s);
            managing = name.status == 0 && name.standardOutput.find("Openbox") != std::string::npos;
            return managing;
        },
        120s, 100ms);
    return managing;
}

void AppUnderTest::saveScreenshot(const std::string& name) const {
    fs::create_directories(PLOVERKIT_SCREENSHOTS_DIR);
    const auto saved = runChildCommand(
        {PLOVERKIT_SCREENSHOT_TOOL, std::string(PLOVERKIT_SCREENSHOTS_DIR) + "/" + name},
        {"DISPLAY=" + display_.name(), "PATH=/usr/bin:/bin"}, "/", 60s);
    EXPECT_EQ(saved.status, 0) << "no screenshot " << name << ": " << saved.standardError;
}

bool AppUnderTest::answerWindow(const std::function<std::optional<std::string>()>& find,
                                const std::string& key) const {
    // The window may be slow to come and, once answered, slow to go on a loaded machine.
    // The key goes again only while the same window stays up long after it (the focus may
    // not have reached it yet); once the answered window has gone, it was answered.
    const auto deadline = std::chrono::steady_clock::now() + 90s;
    std::optional<std::string> answered;
    auto typeAgainAt = deadline;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto window = find();
        if (answered && window != answered)
            return true;
        if (window && (!answered || std::chrono::steady_clock::now() >= typeAgainAt)) {
            // One xdotool call, so the key is typed after the focus has moved.
            xdotool({"windowfocus", *window, "key", key});
            answered = window;
            typeAgainAt = std::chrono::steady_clock::now() + 15s;
        }
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

std::optional<pid_t> AppUnderTest::applicationPid() const {
    const UniqueFd connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath_.c_str(), sizeof address.sun_path - 1);
    if (!connection || ::connect(connection.get(), reinterpret_cast<const sockaddr*>(&address),
                                 sizeof address) != 0)
        return std::nullopt;
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(connection.get(), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0)
        return std::nullopt;
    return peer.pid;
}

bool AppUnderTest::waitUntilEnded(pid_t pid, std::chrono::milliseconds timeout) const {
    return waitUntilGone(pid, timeout);
}

std::vector<pid_t> AppUnderTest::processesInFolders() const {
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit))
            continue;
        const std::string folder = linkTarget(entry.path().string() + "/cwd");
        if (folder != root_ && !folder.starts_with(root_ + "/"))
            continue;
        const pid_t pid = std::stoi(name);
        if (pid != ::getpid() && isAlive(pid))
            found.push_back(pid);
    }
    return found;
}

std::vector<pid_t> AppUnderTest::projectShells() const {
    std::vector<pid_t> shells;
    for (const pid_t pid : processesInFolders())
        if (const std::string words = commandLineOf(pid);
            words.ends_with("sh -l ") && std::count(words.begin(), words.end(), ' ') == 2)
            shells.push_back(pid);
    return shells;
}

std::vector<pid_t> AppUnderTest::applicationProcesses() const {
    std::error_code error;
    const std::string executable = fs::canonical(executable_, error).string();
    std::vector<pid_t> found;
    for (const pid_t pid : processesInFolders()) {
        const std::string words = fileText("/proc/" + std::to_string(pid) + "/cmdline");
        // The application is the executable with no argument; the command line has some.
        if (linkTarget("/proc/" + std::to_string(pid) + "/exe") == executable &&
            words.find('\0') + 1 == words.size())
            found.push_back(pid);
    }
    return found;
}

bool AppUnderTest::quitApplication() const {
    std::vector<pid_t> running = applicationProcesses();
    if (const auto listening = applicationPid();
        listening && std::find(running.begin(), running.end(), *listening) == running.end())
        running.push_back(*listening);
    bool clean = true;
    for (const pid_t pid : running) {
        ::kill(pid, SIGTERM);
        if (!waitUntilGone(pid, 60s)) {
            clean = false;
            ::kill(pid, SIGKILL);
            waitUntilGone(pid, 30s);
        }
    }
    return clean;
}

} // namespace ploverkit::test
