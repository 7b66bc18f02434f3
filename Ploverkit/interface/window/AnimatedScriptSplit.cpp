#include "Ploverkit/interface/window/AnimatedScriptSplit.h"

#include <QMouseEvent>
#include <algorithm>
#include <cmath>

namespace ploverkit {

namespace {

// The invisible divider: the resize cursor while the pointer is over it (and during a
// drag, which holds the pointer), the drag handed to the split.
class ScriptSplitDivider final : public QWidget {
public:
    explicit ScriptSplitDivider(AnimatedScriptSplit& split)
        : QWidget(&split)
        , split_(split) {
        setObjectName(QStringLiteral("scriptSplitDivider"));
        setCursor(Qt::SizeHorCursor);
        setAccessibleName(QString());
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton)
            split_.dividerPressed(event->globalPosition().x());
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (event->buttons() & Qt::LeftButton)
            split_.dividerMoved(event->globalPosition().x());
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton)
            split_.dividerReleased();
    }

private:
    AnimatedScriptSplit& split_;
};

} // namespace

AnimatedScriptSplit::AnimatedScriptSplit(QWidget* parent)
    : QWidget(parent)
    , divider_(new ScriptSplitDivider(*this)) {
    setObjectName(QStringLiteral("scriptSplit"));
    slide_.setDuration(kAnimationMilliseconds);
    slide_.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        // Setting the next slide's ends on the stopped animation reports values too: they
        // would show the sidebar at the old slide's end for a moment.
        if (!isAnimating())
            return;
        reveal_ = value.toDouble();
        layoutChildren();
    });
    connect(&slide_, &QVariantAnimation::finished, this, &AnimatedScriptSplit::layoutChildren);
}

double AnimatedScriptSplit::widthBound(double offeredWidth) {
    return std::max(kMinimumSidebarWidth,
                    std::min(kDefaultSidebarWidth, offeredWidth - kReservedWidth));
}

double AnimatedScriptSplit::shownWidth(double offeredWidth, double sidebarWidth) {
    return std::min(widthBound(offeredWidth), std::max(kMinimumSidebarWidth, sidebarWidth));
}

void AnimatedScriptSplit::setContent(QWidget* sidebar, QWidget* pane) {
    if (sidebar != sidebar_) {
        retire(sidebar_);
        sidebar_ = sidebar;
        if (sidebar)
            sidebar->setParent(this);
    }
    if (pane != pane_) {
        retire(pane_);
        pane_ = pane;
        if (pane)
            pane->setParent(this);
    }
    divider_->raise();
    layoutChildren();
    if (sidebar_)
        sidebar_->show();
    if (pane_)
        pane_->show();
    layoutChildren();
}

void AnimatedScriptSplit::retire(QWidget* widget) {
    if (!widget)
        return;
    widget->hide();
    widget->deleteLater();
}

void AnimatedScriptSplit::setSidebarWidth(double width) {
    sidebarWidth_ = width;
    layoutChildren();
}

void AnimatedScriptSplit::setSidebarVisible(bool visible, bool animated) {
    if (visible == isSidebarVisible_ && !slide_.state())
        return;
    isSidebarVisible_ = visible;
    if (!visible) {
        // A drag in progress ends with the sidebar.
        pressX_.reset();
        dragStartWidth_.reset();
    }
    slide_.stop();
    const double target = visible ? 1.0 : 0.0;
    if (!animated) {
        reveal_ = target;
        layoutChildren();
        return;
    }
    slide_.setStartValue(reveal_);
    slide_.setEndValue(target);
    slide_.start();
}

bool AnimatedScriptSplit::isAnimating() const {
    return slide_.state() == QAbstractAnimation::Running;
}

void AnimatedScriptSplit::dividerPressed(double globalX) {
    pressX_ = globalX;
}

void AnimatedScriptSplit::dividerMoved(double globalX) {
    if (!pressX_ || !isSidebarVisible_)
        return;
    const double translation = globalX - *pressX_;
    if (!dragStartWidth_) {
        // A press becomes a drag once the pointer has moved a point.
        if (std::abs(translation) < kDragThreshold)
            return;
        dragStartWidth_ = shownWidth(width(), sidebarWidth_);
    }
    setSidebarWidth(std::min(widthBound(width()),
                             std::max(kMinimumSidebarWidth, *dragStartWidth_ + translation)));
}

void AnimatedScriptSplit::dividerReleased() {
    pressX_.reset();
    dragStartWidth_.reset();
}

void AnimatedScriptSplit::resizeEvent(QResizeEvent*) {
    layoutChildren();
}

void AnimatedScriptSplit::layoutChildren() {
    const int offered = width();
    const int shown = static_cast<int>(std::lround(shownWidth(offered, sidebarWidth_) * reveal_));
    const int divider = static_cast<int>(std::lround(kDividerWidth * reveal_));
    if (QWidget* sidebar = sidebar_.data()) {
        // The sidebar keeps its full width and is clipped as it slides, so its content does
        // not reflow during the animation.
        const int full = static_cast<int>(std::lround(shownWidth(offered, sidebarWidth_)));
        sidebar->setGeometry(shown - full, 0, full, height());
        sidebar->setVisible(reveal_ > 0);
    }
    divider_->setGeometry(shown, 0, divider, height());
    divider_->setVisible(isSidebarVisible_ && divider > 0);
    if (QWidget* pane = pane_.data())
        pane->setGeometry(shown + divider, 0, paneWidth(offered, shown + divider), height());
}

int AnimatedScriptSplit::paneWidth(int offered, int paneX) const {
    if (!isAnimating())
        return std::max(0, offered - paneX);
    // During the slide the pane keeps the wider of its two widths and is clipped at the
    // right edge: its content, and the terminal of a program running in it, takes its new
    // size once, not on every frame (each size reaching a program makes it redraw).
    const double widest = std::min(slide_.startValue().toDouble(), slide_.endValue().toDouble());
    const int sidebar = static_cast<int>(std::lround(shownWidth(offered, sidebarWidth_) * widest));
    const int divider = static_cast<int>(std::lround(kDividerWidth * widest));
    return std::max(0, offered - sidebar - divider);
}

} // namespace ploverkit
