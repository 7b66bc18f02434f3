#pragma once

#include "Ploverkit/model/AppModel.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace ploverkit {

class MenuBarSessionRow;
class ScriptRunSession;

// For each workspace in order, its failed runs.
QList<std::shared_ptr<ScriptRunSession>> allFailedSessions(const WorkspaceList& workspaces);

// The tray item's window, 310 wide and as tall as its list: a header with the title and
// "n running · m failed", the runs worth watching grouped by project (a title above each
// group once there are two), and "Open Ploverkit" and "Stop All" below. Never taller than
// its height limit (the room on the screen beside the icon): beyond that the list scrolls
// while the header and the buttons stay in view. Rows are kept per run, so their hover
// survives refreshes. Main thread only.
class MenuBarMonitor final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 310;

    MenuBarMonitor(AppModel& model, std::function<void()> openMainWindow,
                   QWidget* parent = nullptr);
    ~MenuBarMonitor() override;

    // The folder's name with one project in the list, else "Ploverkit".
    static QString menuBarTitle(const AppModel& model);
    // "n running", and " · m failed" when some failed.
    static QString menuBarSummary(const AppModel& model);

    // The rows and section titles in the order shown.
    QList<MenuBarSessionRow*> rows() const;
    QList<QLabel*> sectionTitles() const;
    QLabel& titleLabel() const { return *title_; }
    QLabel& summaryLabel() const { return *summary_; }
    QPushButton& openButton() const { return *open_; }
    QPushButton& stopAllButton() const { return *stopAll_; }
    QScrollArea& listArea() const { return *listArea_; }

    // The height with the whole list in view.
    int naturalHeight() const;
    // The window is never taller than `height`; the list scrolls instead.
    void setHeightLimit(int height);

protected:
    void paintEvent(QPaintEvent* event) override;
    // Escape closes the monitor, as it closes a menu.
    void keyPressEvent(QKeyEvent* event) override;
    // Tab and Shift+Tab go through the rows' controls and the buttons in the order shown.
    bool focusNextPrevChild(bool next) override;

private:
    void refresh();
    // The header's, the footer's and the rules' height.
    int chromeHeight() const;
    // As tall as the list asks for, within the limit.
    void fitHeight();

    AppModel& model_; // outlives the monitor
    std::function<void()> openMainWindow_;
    QLabel* title_;
    QLabel* summary_;
    QHBoxLayout* header_;
    QScrollArea* listArea_;
    QWidget* listContent_;
    QVBoxLayout* list_;
    QHBoxLayout* footer_;
    int heightLimit_;
    QPushButton* open_;
    QPushButton* stopAll_;
    std::map<const ScriptRunSession*, QPointer<MenuBarSessionRow>> rowsBySession_;
    std::map<QString, QPointer<QLabel>> titlesByFolder_;
    QList<QWidget*> shownOrder_;
};

} // namespace ploverkit
