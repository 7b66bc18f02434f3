#pragma once

#include <QObject>
#include <QString>

class QAction;
class QMenu;
class QMenuBar;

namespace ploverkit {

class AppModel;
class CheckForUpdatesViewModel;
class PloverkitAppDelegate;

// The first menu, "Ploverkit": About, "Check for Updates…", "Allow Agent Control" with its
// check mark, the "Connect an Agent" submenu of copy commands, and Quit.
class ApplicationMenu final : public QObject {
    Q_OBJECT

public:
    // `commandLinePath` is p, the path the copy commands name.
    ApplicationMenu(QMenuBar& bar, AppModel& model, PloverkitAppDelegate& delegate,
                    QString commandLinePath);

    void refresh();
    QMenu* menu() const { return menu_; }

private:
    void buildConnectAgentMenu();

    AppModel& model_; // outlives the menu bar
    QString commandLinePath_;
    QMenu* menu_ = nullptr; // owned by the menu bar
    QAction* checkForUpdates_ = nullptr;
    QAction* allowAgentControl_ = nullptr;
    CheckForUpdatesViewModel* updates_ = nullptr; // child of this
};

} // namespace ploverkit
