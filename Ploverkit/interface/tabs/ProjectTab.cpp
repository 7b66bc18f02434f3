/*
 * One project's tab in the bar: it paints the fill, divider, activity dot and title, shows a close
 * button on hover, and turns clicks, drags, keys and menu items into calls on the
 * ProjectTabActions the bar hands it. The bar drives it through setState, which settles the fill,
 * shadow and close button, and through setPlacement, which puts it at its slot plus an offset,
 * slid by a QVariantAnimation. A press becomes a drag once it travels past the threshold, and from
 * then on each move reports the horizontal travel; a release, or losing the window or grab, ends
 * it. The workspace's changed signal refreshes the tooltip and the accessible value.
 */
#include "Ploverkit/interface/tabs/ProjectTab.h"

#include "Ploverkit/interface/shared/FolderOpeners.h"
#include "Ploverkit/interface/shared/KeyboardActivation.h"
#include "Ploverkit/interface/shared/KeyboardMenus.h"
#include "Ploverkit/interface/shared/ProjectNaming.h"
#include "Ploverkit/interface/style/ElidedLabel.h"
#include "Ploverkit/interface/style/Fade.h"
#include "Ploverkit/interface/style/FocusRing.h"
#include "Ploverkit/interface/style/InterfaceFonts.h"
#include "Ploverkit/interface/style/Palette.h"
#include "Ploverkit/interface/style/PointerHover.h"
#include "Ploverkit/interface/tabs/ProjectTabAccessible.h"
#include "Ploverkit/interface/tabs/TabActivityDot.h"
#include "Ploverkit/interface/tabs/TabCloseButton.h"
#include "Ploverkit/interface/tabs/TabLayout.h"
#include "Ploverkit/model/QtFolderPaths.h"
#include "Ploverkit/projects/IsolatedText.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <cmath>

namespace ploverkit {

namespace {
// Width of the area at the tab's left edge that the close button is centred in, starting
// kCloseLeftPadding in.
constexpr int kCloseAreaWidth = 18;
constexpr int kCloseLeftPadding = 6;
// The divider stops this far short of the tab's top and bottom.
constexpr int kDividerInset = 7;
constexpr int kOffsetAnimationMilliseconds = 160;

// Calls a copy of `action`: the bar replaces a tab's actions whenever the model changes,
// which the action itself may cause.
void perform(std::function<void()> action) {
    // The parameter is a copy, so the function stays alive even if calling it replaces the member
    // it came from; an empty function does nothing.
    if (action)
        action();
}
} // namespace

ProjectTab::ProjectTab(std::shared_ptr<ProjectWorkspace> workspace, QWidget* parent)
    : QWidget(parent)
    , workspace_(std::move(workspace)) {
    // Made once every member is initialised: adding a child sends this tab an event, and
    // event() reads the drag state.
    closeButton_ = new TabCloseButton(this);
    // Fades the hover fill in and out over 140 ms.
    hoverFill_ = new Fade(*this, 140, QEasingCurve::InOutCubic);
    offsetAnimation_ = new QVariantAnimation(this);
    // Registers the accessibility factory for all tabs (later calls do nothing), so assistive
    // tools see this tab as a ProjectTabAccessible.
    installProjectTabAccessibility();
    setObjectName(QStringLiteral("projectTab"));
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    // Reached with Tab; a click selects the project without taking the focus.
    setFocusPolicy(Qt::TabFocus);
    closeButton_->hide();
    // The close action is looked up when the button is clicked, so it is always the one the bar
    // set last.
    connect(closeButton_, &TabCloseButton::clicked, this, [this] { perform(actions_.close); });
    offsetAnimation_->setDuration(kOffsetAnimationMilliseconds);
    offsetAnimation_->setEasingCurve(QEasingCurve::OutCubic);
    // Each animation step moves the tab; finishing re-checks hover, since the tab slid under a
    // pointer that sent no enter or leave.
    connect(offsetAnimation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { moveToOffset(value.toDouble()); });
    connect(offsetAnimation_, &QVariantAnimation::finished, this, &ProjectTab::followPointer);
    connect(workspace_.get(), &ProjectWorkspace::changed, this, &ProjectTab::refresh);
    refresh();
}

ProjectTab::~ProjectTab() = default;

QString ProjectTab::projectName() const {
    return projectDisplayName(workspace_->project().folderURL);
}

ProjectActivity ProjectTab::activity() const {
    return workspace_->projectActivity();
}

void ProjectTab::setState(const ProjectTabState& state) {
    // An unchanged state does nothing, so the bar can set the same state on every relayout without
    // a redraw.
    if (state == state_)
        return;
    const bool draggedChanged = state.isDragged != state_.isDragged;
    const bool activeChanged = state.isActive != state_.isActive;
    state_ = state;
    if (draggedChanged) {
        if (state_.isDragged) {
            // The shadow lifts the dragged tab; setGraphicsEffect replaces any earlier effect, and
            // raise() draws the tab over its neighbours as it passes them.
            auto* shadow = new QGraphicsDropShadowEffect(this);
            shadow->setOffset(0, 0);
            shadow->setBlurRadius(12);
            shadow->setColor(QColor::fromRgbF(0, 0, 0, 0.45f));
            setGraphicsEffect(shadow);
            raise();
        } else {
            // Removing the effect discards the shadow installed when the drag began.
            setGraphicsEffect(nullptr);
        }
    }
    // A dragged tab hides its close button; a dropped one shows it again if still hovered.
    updateCloseButton();
    // Only a change of isActive is announced, as a change of the selected state, and only while an
    // assistive tool is listening.
    if (activeChanged && QAccessible::isActive()) {
        QAccessible::State changed;
        changed.selected = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
    update();
}

void ProjectTab::setActions(ProjectTabActions actions) {
    actions_ = std::move(actions);
}

void ProjectTab::setPlacement(const QRect& slot, double offset, bool animated) {
    // The default QRect is invalid, so the first placement never counts as a move.
    const bool slotMoved = slot_.isValid() && slot.x() != slot_.x();
    // A tab whose slot moved (its project was reordered) starts from where it stands.
    if (slotMoved && animated)
        shownOffset_ += slot_.x() - slot.x();
    slot_ = slot;
    const bool targetChanged = offset != targetOffset_;
    targetOffset_ = offset;
    // Without animation, or when the tab already stands at the target, it jumps there and any
    // running slide stops.
    if (!animated || shownOffset_ == offset) {
        offsetAnimation_->stop();
        moveToOffset(offset);
        return;
    }
    // A repeated call with the same target while the slide runs lets it continue rather than
    // restart from the current point.
    if (targetChanged || slotMoved || offsetAnimation_->state() != QAbstractAnimation::Running) {
        offsetAnimation_->stop();
        offsetAnimation_->setStartValue(shownOffset_);
        offsetAnimation_->setEndValue(offset);
        offsetAnimation_->start();
    }
    // Applies the new slot at once at the offset currently shown, so a reordered tab stays where
    // it stands until the animation moves it.
    moveToOffset(shownOffset_);
}

void ProjectTab::moveToOffset(double offset) {
    shownOffset_ = offset;
    // The offset is rounded to whole pixels: 12.5 places the tab 13 pixels right of its slot.
    setGeometry(slot_.translated(int(std::lround(offset)), 0));
}

QFont ProjectTab::titleFont() const {
    // The active title is demibold, so its width, and with it the elision, depends on isActive.
    return InterfaceFonts::text(kTitlePixels, state_.isActive ? QFont::DemiBold : QFont::Normal);
}

QRectF ProjectTab::dotRect() const {
    const QRectF title = titleRect();
    // No colour means no dot, and then an empty rect.
    if (!TabActivityDot::color(activity()))
        return {};
    const double side = TabActivityDot::kDiameter;
    // The dot sits kDotSpacing left of the title, centred vertically.
    return {title.left() - kDotSpacing - side, height() / 2.0 - side / 2, side, side};
}

QString ProjectTab::shownTitle() const {
    const bool hasDot = TabActivityDot::color(activity()).has_value();
    // The title gets the width minus 26 on each side and minus the dot with its spacing: a
    // 180-pixel tab with no dot leaves 128 pixels, and a narrower tab never goes below 0.
    const int available = std::max(0, width() - 2 * kTitlePadding -
                                          (hasDot ? TabActivityDot::kDiameter + kDotSpacing : 0));
    return elidedLine(isolatedText(projectName()), QFontMetrics(titleFont()), available,
                      Qt::ElideMiddle);
}

QRectF ProjectTab::titleRect() const {
    const QFontMetricsF metrics(titleFont());
    const double titleWidth = metrics.horizontalAdvance(shownTitle());
    const bool hasDot = TabActivityDot::color(activity()).has_value();
    const double rowWidth = titleWidth + (hasDot ? TabActivityDot::kDiameter + kDotSpacing : 0);
    // Dot and title are centred as one row inside the padding: in a 180-pixel tab, a 60-pixel
    // title with no dot starts at 26 + (128 − 60) / 2 = 60.
    const double rowLeft = kTitlePadding + (width() - 2 * kTitlePadding - rowWidth) / 2;
    const double titleLeft = rowLeft + (hasDot ? TabActivityDot::kDiameter + kDotSpacing : 0);
    return {titleLeft, (height() - metrics.height()) / 2, titleWidth, metrics.height()};
}

void ProjectTab::fillContextMenu(QMenu& menu) {
    // The items look up the tab and its action when chosen, not when the menu is built, so they
    // use the latest actions and do nothing once the tab is gone.
    QPointer<ProjectTab> self(this);
    auto call = [self](std::function<void()> ProjectTabActions::*member) {
        return [self, member] {
            if (self)
                perform(self->actions_.*member);
        };
    };
    menu.addAction(QStringLiteral("Close Tab"), this, call(&ProjectTabActions::close));
    QAction* closeOthers = menu.addAction(QStringLiteral("Close Other Tabs"), this,
                                          call(&ProjectTabActions::closeOthers));
    // Disabled when the bar reports no other tab.
    closeOthers->setEnabled(state_.canCloseOthers);
    menu.addAction(QStringLiteral("Close All Tabs"), this, call(&ProjectTabActions::closeAll));
    menu.addSeparator();
    const QString folder = workspace_->folderURL();
    menu.addAction(revealInFileManagerTitle(), this, [folder] { revealInFileManager(folder); });
}

void ProjectTab::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    // One fill only: the dragged tab's near-opaque colour first, then the active white, else the
    // hover fill easing between 0 and 4 % white.
    if (state_.isDragged)
        painter.fillRect(bounds, QColor::fromRgbF(0.09f, 0.09f, 0.105f));
    else if (state_.isActive)
        painter.fillRect(bounds, withOpacity(Qt::white, 0.075));
    else if (hoverFill_->value() > 0)
        painter.fillRect(bounds, withOpacity(Qt::white, hoverFill_->mix(0, 0.04)));

    // The divider is a 1-pixel rule at the right edge; a dragged tab has none, since it stands
    // away from its slot.
    if (state_.showsDivider && !state_.isDragged)
        painter.fillRect(QRectF(width() - 1, kDividerInset, 1, height() - 2 * kDividerInset),
                         Palette::hairline());

    if (const auto color = TabActivityDot::color(activity())) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(*color);
        painter.drawEllipse(dotRect());
    }
    painter.setFont(titleFont());
    painter.setPen(state_.isActive ? Palette::textPrimary() : Palette::textSecondary());
    painter.drawText(titleRect(), Qt::AlignCenter | Qt::TextSingleLine, shownTitle());
    // Inside the bar's bottom rule.
    if (FocusRing::isShownOn(*this))
        FocusRing::paint(painter, bounds.adjusted(2, 2, -2, -3), 5);
}

void ProjectTab::enterEvent(QEnterEvent* event) {
    setHovered(true);
    QWidget::enterEvent(event);
}

void ProjectTab::leaveEvent(QEvent* event) {
    setHovered(false);
    QWidget::leaveEvent(event);
}

void ProjectTab::setHovered(bool hovered) {
    // Leaving always clears the close button's pointer-over, even when the tab was already marked
    // not hovered.
    if (!hovered)
        closeButton_->setPointerOver(false);
    if (hovered == isHovered_)
        return;
    isHovered_ = hovered;
    hoverFill_->setOn(hovered);
    updateCloseButton();
    update();
}

void ProjectTab::followPointer() {
    // What lies over the tab (the overflow button, a clipped edge) takes the pointer.
    setHovered(isPointerOver(*this));
    // The close button takes its own hover only while it is shown.
    if (isHovered_ && closeButton_->isVisible())
        closeButton_->setPointerOver(isPointerOver(*closeButton_));
}

void ProjectTab::updateCloseButton() {
    // Shown only while hovered and not dragged.
    closeButton_->setVisible(isHovered_ && !state_.isDragged);
}

void ProjectTab::resizeEvent(QResizeEvent* event) {
    // Centred vertically in the tab, and horizontally in the close area that starts
    // kCloseLeftPadding from the left edge.
    closeButton_->move(kCloseLeftPadding + (kCloseAreaWidth - TabCloseButton::kSide) / 2,
                       (height() - TabCloseButton::kSide) / 2);
    QWidget::resizeEvent(event);
}

void ProjectTab::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // Global coordinates: the tab moves as it is dragged, so positions local to it would drift.
    pressPosition_ = event->globalPosition();
    isDragging_ = false;
}

void ProjectTab::mouseMoveEvent(QMouseEvent* event) {
    // Moves with no recorded left press, or with the left button already up, are left to QWidget.
    if (!pressPosition_ || !(event->buttons() & Qt::LeftButton))
        return QWidget::mouseMoveEvent(event);
    const QPointF travel = event->globalPosition() - *pressPosition_;
    // Below the threshold the press stays a click; once it is a drag, every move reports, even
    // back under the threshold.
    if (!isDragging_ && std::hypot(travel.x(), travel.y()) < TabLayout::kDragThreshold)
        return;
    isDragging_ = true;
    // A copy: the bar hands the tab new actions whenever the model changes.
    if (const auto changed = actions_.dragChanged)
        changed(travel.x());
}

// A click selects only when the release lands inside the tab, so moving off before letting go
// cancels it; a drag ends through dragEnded instead.
void ProjectTab::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressPosition_)
        return QWidget::mouseReleaseEvent(event);
    const bool wasDragging = isDragging_;
    pressPosition_.reset();
    isDragging_ = false;
    // The handlers may change the tab list; the tab itself outlives this event because the
    // bar deletes tabs only later.
    if (wasDragging)
        perform(actions_.dragEnded);
    else if (rect().contains(event->position().toPoint()))
        perform(actions_.select);
}

void ProjectTab::contextMenuEvent(QContextMenuEvent* event) {
    auto* menu = new QMenu(this);
    // The menu deletes itself once closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("projectTabMenu"));
    fillContextMenu(*menu);
    const bool fromKeyboard = event->reason() == QContextMenuEvent::Keyboard;
    // From the keyboard the menu opens below the tab at the title padding; from the mouse, at the
    // pointer.
    popUpMenu(*menu, fromKeyboard ? menuPointBelow(*this, kTitlePadding) : event->globalPos(),
              fromKeyboard);
}

void ProjectTab::keyPressEvent(QKeyEvent* event) {
    // The activation keys select the project as a click does, and the event is consumed.
    if (isActivationKey(*event)) {
        event->accept();
        perform(actions_.select);
        return;
    }
    QWidget::keyPressEvent(event);
}

bool ProjectTab::event(QEvent* event) {
    const QEvent::Type type = event->type();
    // The gesture ends when the window deactivates, the tab hides or the mouse grab is lost; a
    // press that never became a drag is just forgotten.
    if (pressPosition_ &&
        (type == QEvent::WindowDeactivate || type == QEvent::Hide || type == QEvent::UngrabMouse)) {
        const bool wasDragging = isDragging_;
        pressPosition_.reset();
        isDragging_ = false;
        if (wasDragging)
            perform(actions_.dragCancelled);
    }
    // A question closed: the pointer may have moved meanwhile.
    if (type == QEvent::WindowUnblocked)
        followPointer();
    // Decided on each tooltip request: within 3 pixels of the dot the activity text shows,
    // elsewhere the folder with the home folder as "~". It is set before QWidget handles the
    // event, so this is the text that appears.
    if (type == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString dotText = TabActivityDot::text(activity());
        const QRectF dot = dotRect().adjusted(-3, -3, 3, 3);
        setToolTip(!dotText.isEmpty() && dot.contains(help->pos())
                       ? dotText
                       : literalToolTip(isolatedText(
                             pathWithTilde(workspace_->folderURL(), homeFolderPath()))));
    }
    return QWidget::event(event);
}

void ProjectTab::refresh() {
    // Runs at construction and on every change of the workspace, keeping the tooltip current and
    // telling assistive tools the activity value may have changed.
    setToolTip(
        literalToolTip(isolatedText(pathWithTilde(workspace_->folderURL(), homeFolderPath()))));
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, TabActivityDot::text(activity()));
        QAccessible::updateAccessibility(&event);
    }
    update();
}

} // namespace ploverkit
