#pragma once

#include <QList>
#include <QObject>
#include <QString>

class QAction;
class QMenu;
class QMenuBar;

namespace ploverkit {

class AppModel;

// The Window menu's tab commands: the previous and next tab (Ctrl+Shift+Tab, Ctrl+Tab), then
// one item per project for the first nine tabs (Ctrl+1 to Ctrl+9), the active one marked.
class WindowMenu final : public QObject {
    Q_OBJECT

public:
    static constexpr int kNumberedTabLimit = 9;

    WindowMenu(QMenuBar& bar, AppModel& model);

    void refresh();
    QMenu* menu() const { return menu_; }

private:
    // Folder and title of each numbered item, to rebuild them only when the tabs change.
    struct TabItem {
        QString folder;
        QString title;
        friend bool operator==(const TabItem&, const TabItem&) = default;
    };
    QList<TabItem> currentTabItems() const;
    void rebuildTabItems(const QList<TabItem>& items);

    AppModel& model_;       // outlives the menu bar
    QMenu* menu_ = nullptr; // owned by the menu bar
    QAction* previous_ = nullptr;
    QAction* next_ = nullptr;
    QAction* tabsEnd_ = nullptr; // the divider after the numbered items
    QList<QAction*> tabActions_;
    QList<TabItem> shownTabItems_;
};

} // namespace ploverkit
