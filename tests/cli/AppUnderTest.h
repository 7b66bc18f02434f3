#pragma once

// The real application as a user meets it: the built (or an installed) executable started
// by its own command line under an X server of the test's own, with a private home,
// preferences folder and agent socket, and the machine's npm. The test answers the
// application's questions by typing into its windows, and at the end the application is quit
// the way a session end quits it; every process it left behind is a failure.
#include "ChildCommand.h"
#include "VirtualDisplay.h"
#include "support/FakeAgentServer.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace ploverkit::test {

class AppUnderTest {
public:
    // `executable` is the program started as `ploverkit`: the build's, or an installed copy.
    explicit AppUnderTest(std::string executable = kExecutable);
    // Quits the application, then fails the test for each process still running in the
    // test's folders (and kills it).
    ~AppUnderTest();
    AppUnderTest(const AppUnderTest&) = delete;
    AppUnderTest& operator=(const AppUnderTest&) = delete;

    // True when the display and the folders are ready.
    bool isReady() const;
    const std::string& socketPath() const { return socketPath_; }
    // The test's folder, which holds the application's home ("home"), preferences folder
    // ("config") and runtime folder ("runtime").
    const std::string& root() const { return root_; }

    // Makes a project folder with this package.json and gives its path.
    std::string makeProject(const std::string& name, const std::string& packageJson) const;

    // Runs `ploverkit <words>` in `folder` and waits for it (up to two minutes).
    ExecutableResult run(const std::vector<std::string>& words, const std::string& folder) const;
    // Asks `ploverkit status` in `folder` again and again, up to a minute, until one of its
    // script lines reads `line` ("serve  running", say). False when none came to.
    bool waitForStatusLine(const std::string& folder, const std::string& line) const;
    // Starts `ploverkit <words>` in `folder` without waiting for it, with `extraEnvironment`
    // ("NAME=value" entries) added to the application's.
    std::unique_ptr<ChildCommand>
    start(const std::vector<std::string>& words, const std::string& folder,
          const std::vector<std::string>& extraEnvironment = {}) const;

    // Starts the application itself in `folder` (the executable with no command word), as
    // the last word of `launcher` (a program that sets something up, then runs the words
    // after it), with the test's environment and `QT_FORCE_STDERR_LOGGING`, so that its log
    // can be read from the child's standard error.
    std::unique_ptr<ChildCommand> startApplication(const std::vector<std::string>& launcher,
                                                   const std::string& folder) const;

    // Waits for the open question to appear, answers it with the key ("Return" or
    // "Escape") and waits until it has gone. False when it never appeared or never went.
    bool answerOpenQuestion(const std::string& key) const;
    // Starts a window manager (openbox) on the display, as a desktop has, and waits until it
    // manages the screen; it runs until the object goes. False when it didn't come.
    bool startWindowManager();

    // Whether a question is on the screen now.
    bool isQuestionShown() const;
    // Takes the question out of sight as its minimize button would, and waits until it is.
    // False when there was none, or it stayed.
    bool minimizeQuestion() const;
    // The main window, when it is on the screen.
    std::optional<std::string> mainWindow() const;
    // Closes the main window as its close button would, and waits until it is off the
    // screen. False when it stayed.
    bool closeMainWindow() const;
    // Waits up to `timeout` until the main window is on the screen (or off it).
    bool waitForMainWindow(bool shown, std::chrono::milliseconds timeout) const;

    // Gives `window` the keyboard and types `keys` there (xdotool key names, as "ctrl+q").
    void typeKeys(const std::string& window, const std::string& keys) const;
    // The window's width and height, or (0, 0) when it is gone.
    std::pair<int, int> windowSize(const std::string& window) const;
    // Moves the pointer to (x, y) inside `window` and clicks there.
    void clickIn(const std::string& window, int x, int y) const;
    // Waits up to `timeout` for one of the application's menus to be on the screen (a popup
    // window, which has the keyboard while it shows); false when none came.
    bool waitForMenu(std::chrono::milliseconds timeout) const;
    // Types `keys` wherever the keyboard is now (an open menu, say), without moving the focus.
    void pressKeys(const std::string& keys) const;
    // Gives `window` the keyboard and types `text` there, key by key.
    void typeText(const std::string& window, const std::string& text) const;
    // Waits up to `timeout` for a question to appear; false when none did.
    bool waitForQuestion(std::chrono::milliseconds timeout) const;
    // Waits up to `timeout` for a window whose title starts with `title`; false when none
    // appeared.
    bool waitForWindowTitled(const std::string& title, std::chrono::milliseconds timeout) const;
    // The first visible window whose title starts with `title`, when there is one.
    std::optional<std::string> windowTitled(const std::string& title) const;
    // Waits for a window whose title starts with `title`, answers it with the key and waits
    // until it has gone. False when it never appeared or never went.
    bool answerWindowTitled(const std::string& title, const std::string& key) const;

    // Saves what the screen shows as `name` in the build's screenshot folder.
    void saveScreenshot(const std::string& name) const;

    // The pid of the process that listens on the agent socket, when one does.
    std::optional<pid_t> applicationPid() const;
    // Every live application process (the executable started with no arguments) whose
    // folder is inside the test's folders.
    std::vector<pid_t> applicationProcesses() const;
    // Quits the application as a session end does (SIGTERM), waiting for it to be gone;
    // a forced kill is the last resort. True when it ended without that.
    bool quitApplication() const;
    // Live processes whose working folder is inside the test's folders: the application
    // and its runs. A process that is ending may have left its folder already.
    std::vector<pid_t> processesInFolders() const;
    // Live project shells in the test's folders: the login shell (`bash -l`, say) a project's
    // terminal starts, told apart from a script's `sh -c` and the short-lived commands it
    // runs, which come and go while a test counts.
    std::vector<pid_t> projectShells() const;
    // Waits up to `timeout` until `pid` has ended with all its threads, its descriptors
    // closed. True once it has.
    bool waitUntilEnded(pid_t pid, std::chrono::milliseconds timeout) const;
    // Waits up to `timeout` until `pid` waits to read its terminal (standard input), as a
    // shell does once it has shown its prompt. False when it never did, or ended.
    bool waitUntilReadingTerminal(pid_t pid, std::chrono::milliseconds timeout) const;

private:
    std::vector<std::string> environment() const;
    std::vector<std::string> windowIds(const std::string& titlePattern = "^Ploverkit$") const;
    std::optional<std::string> questionWindow() const;
    // The first visible window of the application's title at least as high as the main
    // window's minimum height (`mainWindowHeight`), or lower than it.
    std::optional<std::string> windowByHeight(bool mainWindowHeight) const;
    ExecutableResult xdotool(const std::vector<std::string>& words) const;
    // Types `key` into the window that `find` names once it is there, and waits until it
    // has gone. False when it never came or never went.
    bool answerWindow(const std::function<std::optional<std::string>()>& find,
                      const std::string& key) const;

    std::string executable_;
    TemporaryFolder folder_;
    VirtualDisplay display_;
    std::string root_;
    std::string socketPath_;
    std::string npmFolder_;
    // Ends before the display does.
    std::unique_ptr<ChildCommand> windowManager_;
};

} // namespace ploverkit::test
