#pragma once

#include "Ploverkit/model/AppModel.h"

#include <QKeySequence>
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

    // Takes the focus out of a terminal view, which keeps Tab and Shift+Tab for its
    // program, to the next control as Tab would. F6 is the desktop's key for moving between
    // the panes of a window; programs in a terminal read F6 and Ctrl+F6 themselves, while
    // every Ctrl+Shift key belongs to the application, as in the desktop's terminals.
    static QKeySequence leaveTerminalShortcut() {
        return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F6);
    }

    ContentView& contentView() const { return *content_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    // Tab and Shift+Tab go through the controls in the order they show.
    bool focusNextPrevChild(bool next) override;

private:
    ContentView* content_ = nullptr; // owned by the window
};

} // namespace ploverkit
