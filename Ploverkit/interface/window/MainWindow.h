#pragma once

#include "Ploverkit/model/AppModel.h"

#include <QMainWindow>

namespace ploverkit {

class ContentView;
class PloverkitAppDelegate;

// The main window: 780 × 520 at first and never smaller than 620 × 420, in the dark
// scheme, showing the active project or the empty view (ContentView).
class MainWindow final : public QMainWindow {
    Q_OBJECT

public:
    static constexpr QSize kDefaultSize{780, 520};
    static constexpr QSize kMinimumSize{620, 420};

    MainWindow(AppModel& model, PloverkitAppDelegate& delegate);

    ContentView& contentView() const { return *content_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    ContentView* content_ = nullptr; // owned by the window
};

} // namespace ploverkit
