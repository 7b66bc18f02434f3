#pragma once

#include "Ploverkit/model/AppModel.h"

#include <QMainWindow>

namespace ploverkit {

class ContentView;
class PloverkitAppDelegate;

// The main window, in the dark scheme, showing the active project or the empty view
// (ContentView) below its menu bar. The sizes are the content's, the menu bar comes on top:
// 780 × 520 at first and never smaller than 620 × 420.
class MainWindow final : public QMainWindow {
    Q_OBJECT

public:
    static constexpr QSize kDefaultContentSize{780, 520};
    static constexpr QSize kMinimumContentSize{620, 420};

    MainWindow(AppModel& model, PloverkitAppDelegate& delegate);

    ContentView& contentView() const { return *content_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    ContentView* content_ = nullptr; // owned by the window
};

} // namespace ploverkit
