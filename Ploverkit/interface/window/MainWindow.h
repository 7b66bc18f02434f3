#pragma once

#include "Ploverkit/model/AppModel.h"

#include <QMainWindow>

class QLabel;

namespace ploverkit {

class PloverkitAppDelegate;

// The main window: 780 × 520 at first and never smaller than 620 × 420. For now its content
// is the list of open projects, the active one marked.
class MainWindow final : public QMainWindow {
    Q_OBJECT

public:
    static constexpr QSize kDefaultSize{780, 520};
    static constexpr QSize kMinimumSize{620, 420};

    MainWindow(AppModel& model, PloverkitAppDelegate& delegate);

    // The text the window shows: one line per open project.
    QString projectListText() const;

private:
    void refresh();

    AppModel& model_;            // outlives the window
    QLabel* projects_ = nullptr; // owned by the window
};

} // namespace ploverkit
