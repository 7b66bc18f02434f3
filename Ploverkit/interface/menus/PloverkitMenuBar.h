#pragma once

#include "Ploverkit/interface/menus/AgentSetupTexts.h"

#include <QObject>
#include <QPointer>

class QMenuBar;

namespace ploverkit {

class AppModel;
class ApplicationMenu;
class FileMenu;
class PloverkitAppDelegate;
class ScriptsMenu;
class WindowMenu;

// Fills a window's menu bar with the application's menus ("Ploverkit", File, "Scripts",
// Window) and keeps every title, check mark, enabling and presence in step with the model:
// after each change the model announces, on a later turn, never in the middle of one.
class PloverkitMenuBar final : public QObject {
    Q_OBJECT

public:
    // The menus become children of `bar`; `commandLinePath` is the path the agent set-up
    // commands name.
    PloverkitMenuBar(QMenuBar& bar, AppModel& model, PloverkitAppDelegate& delegate,
                     QString commandLinePath = AgentSetupTexts::runningCommandLinePath());

    // Brings every menu up to date with the model now.
    void refresh();

private:
    void scheduleRefresh();

    ApplicationMenu* applicationMenu_ = nullptr; // children of the menu bar
    FileMenu* fileMenu_ = nullptr;
    ScriptsMenu* scriptsMenu_ = nullptr;
    WindowMenu* windowMenu_ = nullptr;
    bool isRefreshScheduled_ = false;
};

} // namespace ploverkit
