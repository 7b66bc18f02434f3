#pragma once

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <optional>

namespace ploverkit {

// The lower part of a project: the script sidebar, an invisible 8-wide divider that the
// user drags to resize it, and the output pane taking the rest. The sidebar is S wide with
// B = max(220, min(320, W − 368)) and S = min(B, max(220, sidebarWidth)); a narrow window
// only limits the width shown, never the width wanted. Showing and hiding the sidebar
// slides it over 0.28 s. The split belongs to the window: its width and visibility stay
// when the sidebar and pane are swapped for another project.
class AnimatedScriptSplit final : public QWidget {
    Q_OBJECT

public:
    static constexpr double kDefaultSidebarWidth = 320;
    static constexpr double kMinimumSidebarWidth = 220;
    static constexpr double kReservedWidth = 368;
    static constexpr int kDividerWidth = 8;
    static constexpr int kMinimumPaneWidth = 360;
    static constexpr double kDragThreshold = 1;
    static constexpr int kAnimationMilliseconds = 280;

    explicit AnimatedScriptSplit(QWidget* parent = nullptr);

    // The width bound B and the width shown S for an offered width.
    static double widthBound(double offeredWidth);
    static double shownWidth(double offeredWidth, double sidebarWidth);

    // Takes the sidebar and the pane; the previous ones are deleted on a later turn.
    void setContent(QWidget* sidebar, QWidget* pane);
    QWidget* sidebar() const { return sidebar_; }
    QWidget* pane() const { return pane_; }
    QWidget* divider() const { return divider_; }

    double sidebarWidth() const { return sidebarWidth_; }
    void setSidebarWidth(double width);
    bool isSidebarVisible() const { return isSidebarVisible_; }
    // Slides the sidebar in or out (at once when `animated` is false).
    void setSidebarVisible(bool visible, bool animated = true);
    bool isAnimating() const;

    // The divider's drag, in global coordinates.
    void dividerPressed(double globalX);
    void dividerMoved(double globalX);
    void dividerReleased();
    bool isDragging() const { return dragStartWidth_.has_value(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutChildren();
    // The pane's width when it starts at `paneX` of `offered`.
    int paneWidth(int offered, int paneX) const;
    void retire(QWidget* widget);

    QPointer<QWidget> sidebar_;
    QPointer<QWidget> pane_;
    QWidget* divider_;
    double sidebarWidth_ = kDefaultSidebarWidth;
    bool isSidebarVisible_ = true;
    // 1 while shown, 0 while hidden, in between during the slide.
    double reveal_ = 1;
    QVariantAnimation slide_;
    std::optional<double> pressX_;
    std::optional<double> dragStartWidth_;
};

} // namespace ploverkit
