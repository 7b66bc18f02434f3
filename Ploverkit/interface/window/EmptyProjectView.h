#pragma once

#include <QWidget>

class QLabel;
class QMenu;
class QPushButton;

namespace ploverkit {

class AppModel;

// What the window shows while no project is open: "Open a Project" (or "Drop to Open"
// while folders are dragged over the window), the hint, the model's error, the "Open
// Project…" button and the "Open Recent" menu, over a blue glow that brightens during a
// drag.
class EmptyProjectView final : public QWidget {
    Q_OBJECT

public:
    static constexpr double kGlowOpacity = 0.07;
    static constexpr double kTargetedGlowOpacity = 0.17;

    explicit EmptyProjectView(AppModel& model, QWidget* parent = nullptr);

    void setTargeted(bool targeted);
    bool isTargeted() const { return isTargeted_; }
    double glowOpacity() const { return isTargeted_ ? kTargetedGlowOpacity : kGlowOpacity; }
    // The titles of the "Open Recent" items, in order.
    QStringList recentTitles() const;

    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildRecentMenu();

    AppModel& model_;
    bool isTargeted_ = false;
    QLabel* title_;
    QWidget* error_;
    QLabel* errorText_;
    QPushButton* openRecent_;
    QMenu* recentMenu_;
    QStringList shownRecent_;
};

} // namespace ploverkit
