#pragma once

#include "Ploverkit/base/UniqueFd.h"

#include <memory>

namespace ploverkit {

class AgentController;
class AppModel;
class DesktopAnimationSetting;
class DesktopChanges;
class FilePreferencesStore;
class KeyWindowTracker;
class MainWindow;
class MenuBarExtra;
class PloverkitAppDelegate;
class QuitSignalNotifier;
class WindowRequestListener;

// The windowed application: builds, in a fixed order, the delegate, the preferences, the
// tool resolver (learning the login shell's PATH before any window exists), the model and
// the agent server, then the main window and the tray item. One per process; the
// QApplication must exist first. `startPipe` is what `takeStartPipe()` found.
class PloverkitApp {
public:
    explicit PloverkitApp(UniqueFd startPipe);
    ~PloverkitApp();

    PloverkitApp(const PloverkitApp&) = delete;
    PloverkitApp& operator=(const PloverkitApp&) = delete;

    AppModel& model() const { return *model_; }
    PloverkitAppDelegate& delegate() const { return *appDelegate_; }
    MainWindow& mainWindow() const { return *mainWindow_; }
    MenuBarExtra& menuBarExtra() const { return *menuBarExtra_; }

    // Whether another copy of the application already serves this user's agent socket;
    // then this copy has nothing to add and leaves.
    bool isDuplicate() const { return isDuplicate_; }
    // Whether this copy, started by the command line, couldn't accept agents; it has told
    // the command line why and leaves, so that no copy without agents piles up.
    bool leavesForTheCommandLine() const { return leavesForTheCommandLine_; }

    // Shows the main window again (it may have been closed) and brings it to the front.
    void showMainWindow();

private:
    void startAgentServer();
    // Lets a second launch bring the main window back, once this copy owns the agent socket.
    void listenForWindowRequests();
    void wireAlerts();
    // Reports to the model which window has the keyboard, for the Close command.

    std::unique_ptr<PloverkitAppDelegate> appDelegate_;
    std::unique_ptr<FilePreferencesStore> preferences_;
    std::unique_ptr<AppModel> model_;
    std::unique_ptr<AgentController> controller_;
    std::unique_ptr<MainWindow> mainWindow_;
    std::unique_ptr<KeyWindowTracker> keyWindowTracker_;
    // Before its two users, the tray item and the animation setting, so that it outlives them.
    std::unique_ptr<DesktopChanges> desktopChanges_;
    std::unique_ptr<MenuBarExtra> menuBarExtra_;
    std::unique_ptr<QuitSignalNotifier> quitSignals_;
    std::unique_ptr<DesktopAnimationSetting> desktopAnimations_;
    std::unique_ptr<WindowRequestListener> windowRequests_;
    bool isDuplicate_ = false;
    bool leavesForTheCommandLine_ = false;
    // Held for the copy's life: the command line that started it, if one did, waits on it.
    UniqueFd startPipe_;
};

} // namespace ploverkit
