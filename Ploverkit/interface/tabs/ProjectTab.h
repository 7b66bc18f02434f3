#pragma once

#include "Ploverkit/model/ProjectWorkspace.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QMenu;
class QVariantAnimation;

namespace ploverkit {

class Fade;
class TabCloseButton;

// What a tab does; the tab bar supplies them. `moveLeft` and `moveRight` are empty when the
// tab can't move that way.
struct ProjectTabActions {
    std::function<void()> select;
    std::function<void()> close;
    std::function<void()> closeOthers;
    std::function<void()> closeAll;
    std::function<void()> moveLeft;
    std::function<void()> moveRight;
    // The pointer dragged the tab sideways by this much (window coordinates) since the press.
    std::function<void(double)> dragChanged;
    std::function<void()> dragEnded;
    // The gesture ended without a release (the window lost the pointer): nothing moves.
    std::function<void()> dragCancelled;
};

// The facts the tab bar decides for a tab.
struct ProjectTabState {
    bool isActive = false;
    bool isDragged = false;
    bool showsDivider = false;
    bool canCloseOthers = false;
    friend bool operator==(const ProjectTabState&, const ProjectTabState&) = default;
};

// One open project's tab: activity dot and middle-elided name centred, a close button on
// hover, the active or hovered fill, the divider, the folder as tooltip, a context menu and
// one accessible element with Close Tab, Move Left and Move Right actions. Tab reaches it:
// Space and Return select it, the Menu key and Shift+F10 open its menu. Redraws on every
// change of its workspace.
class ProjectTab final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kTitlePadding = 26;
    static constexpr int kDotSpacing = 6;
    static constexpr double kTitlePixels = 11.5;

    explicit ProjectTab(std::shared_ptr<ProjectWorkspace> workspace, QWidget* parent = nullptr);
    ~ProjectTab() override;

    const std::shared_ptr<ProjectWorkspace>& workspace() const { return workspace_; }
    QString projectName() const;
    ProjectActivity activity() const;

    void setState(const ProjectTabState& state);
    const ProjectTabState& state() const { return state_; }
    void setActions(ProjectTabActions actions);
    const ProjectTabActions& actions() const { return actions_; }

    // Where the tab bar puts the tab: its slot, and how far from it the tab stands.
    void setPlacement(const QRect& slot, double offset, bool animated);
    double targetOffset() const { return targetOffset_; }

    bool isHovered() const { return isHovered_; }
    // Takes the hover (and the close button's) from where the pointer really is: a tab
    // that moves or resizes under a still pointer, or while a question is up, is told of
    // no enter or leave.
    void followPointer();
    TabCloseButton& closeButton() const { return *closeButton_; }
    // The dot's square (empty while idle) and the title as drawn at the current width.
    QRectF dotRect() const;
    QRectF titleRect() const;
    QString shownTitle() const;

    // The context menu's items, in order.
    void fillContextMenu(QMenu& menu);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void refresh();
    void updateCloseButton();
    void setHovered(bool hovered);
    void moveToOffset(double offset);
    QFont titleFont() const;

    std::shared_ptr<ProjectWorkspace> workspace_;
    ProjectTabState state_;
    ProjectTabActions actions_;
    TabCloseButton* closeButton_ = nullptr; // owned by the tab
    bool isHovered_ = false;
    Fade* hoverFill_ = nullptr; // owned by the tab
    QRect slot_;
    double targetOffset_ = 0;
    double shownOffset_ = 0;
    QVariantAnimation* offsetAnimation_ = nullptr; // owned by the tab
    // The press of a possible drag, in global coordinates, and whether it became one.
    std::optional<QPointF> pressPosition_;
    bool isDragging_ = false;
};

} // namespace ploverkit
