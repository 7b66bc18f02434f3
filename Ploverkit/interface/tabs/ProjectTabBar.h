#pragma once

#include "Ploverkit/interface/tabs/TabLayout.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <map>
#include <optional>

class QPropertyAnimation;
class QScrollArea;

namespace ploverkit {

class AppModel;
class ProjectTab;
class TabOverflowMenu;

// The strip of project tabs, 30 high: equal shares of the width while the tabs fit at 150,
// else a scrolling strip of 150-wide tabs beside the overflow menu. Tabs are dragged
// sideways to reorder them; the active tab is kept in view. Tabs are kept per folder, so a
// tab's hover survives every refresh. Main thread only.
class ProjectTabBar final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kScrollMilliseconds = 200;

    explicit ProjectTabBar(AppModel& model, QWidget* parent = nullptr);
    ~ProjectTabBar() override;

    TabLayout currentLayout() const;
    // The tabs in tab order.
    QList<ProjectTab*> tabs() const;
    ProjectTab* tabForFolder(const QString& folder) const;
    TabOverflowMenu& overflowMenu() const { return *overflow_; }
    QScrollArea& strip() const { return *strip_; }

    const std::optional<TabDrag>& drag() const { return drag_; }
    const std::optional<QString>& abandonedDragID() const { return abandonedDragID_; }

    // The drag of the tab of `folder` moved `translation` (pointer travel, window
    // coordinates) from its press, and its end; the tabs call these.
    void tabDragChanged(const QString& folder, double translation);
    void tabDragEnded(QString folder);
    // The gesture is over however it ended: on the next turn, the drag and its mark go.
    void scheduleReset();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void reconcileTabs();
    void relayout(bool animated);
    void scrollToActiveTab(bool animated);
    int indexOfFolder(const QString& folder) const;

    AppModel& model_;                     // outlives the bar
    QScrollArea* strip_;                  // owned by the bar
    QWidget* row_;                        // owned by the strip
    TabOverflowMenu* overflow_;           // owned by the bar
    QPropertyAnimation* scrollAnimation_; // owned by the bar
    std::map<QString, QPointer<ProjectTab>> tabsByFolder_;
    QStringList shownFolders_;
    std::optional<QString> shownActive_;
    std::optional<TabDrag> drag_;
    std::optional<QString> abandonedDragID_;
    bool hasScrolledOnce_ = false;
};

} // namespace ploverkit
