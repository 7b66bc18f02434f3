#pragma once

#include <QToolButton>

class QMenu;

namespace ploverkit {

class AppModel;

// The chevron at the right end of an overflowing tab bar: a menu of every open project
// (the active one checked, with its activity after " — ") and "Close All Projects". The
// menu is built anew each time it opens.
class TabOverflowMenu final : public QToolButton {
    Q_OBJECT

public:
    static constexpr int kSide = 30;

    explicit TabOverflowMenu(AppModel& model, QWidget* parent = nullptr);
    ~TabOverflowMenu() override;

    QMenu& projectsMenu() const { return *menu_; }
    // Rebuilds the menu from the model (done before each opening).
    void rebuildMenu();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    AppModel& model_; // outlives the button
    QMenu* menu_;     // owned by the button
    bool isHovered_ = false;
};

} // namespace ploverkit
