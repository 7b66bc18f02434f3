/*
 * Turns a press and move on the grip into a QDrag that carries the script's ID as text, previewed
 * by an image of the parent row. Two Fades track whether the grip is shown and hovered. paintEvent
 * uses the shown fade as opacity and the hover fade as highlight. A press counts only while the
 * grip is shown, and the drag starts once the pointer has moved the platform's drag distance.
 */
#include "Ploverkit/interface/sidebar/ScriptDragHandle.h"

#include "Ploverkit/interface/sidebar/ControlPresence.h"
#include "Ploverkit/interface/sidebar/SidebarStyle.h"
#include "Ploverkit/interface/style/Fade.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace ploverkit {

using namespace sidebarstyle;

ScriptDragHandle::ScriptDragHandle(QString scriptID, QWidget* parent)
    : QWidget(parent)
    , scriptID_(std::move(scriptID))
    , hover_(new Fade(*this, 150))
    , shown_(new Fade(*this, 150)) {
    setFixedSize(kSide, kSide);
    setToolTip(QStringLiteral("Drag to Reorder"));
    setAccessibleName(QStringLiteral("Drag to Reorder"));
    setCursor(Qt::OpenHandCursor);
    // Starts out taking no mouse input, matching its unshown state.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
}

void ScriptDragHandle::setShown(bool shown) {
    if (setControlShown(*this, *shown_, shown) && !shown)
        hover_->setOn(false);
}

bool ScriptDragHandle::isShown() const {
    return shown_->isOn();
}

bool ScriptDragHandle::isHovered() const {
    return hover_->isOn();
}

void ScriptDragHandle::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    // Entering while hidden leaves hover off.
    hover_->setOn(isShown());
}

void ScriptDragHandle::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    hover_->setOn(false);
}

void ScriptDragHandle::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && isShown())
        pressPosition_ = event->position().toPoint();
    // Accepted either way, so the press does not reach the row beneath.
    event->accept();
}

void ScriptDragHandle::mouseReleaseEvent(QMouseEvent* event) {
    pressPosition_.reset();
    event->accept();
}

void ScriptDragHandle::mouseMoveEvent(QMouseEvent* event) {
    if (!pressPosition_ || !(event->buttons() & Qt::LeftButton))
        return;
    // Manhattan distance is used. With a drag distance of 10, a move of (6, 5) starts the drag and
    // a move of (4, 4) does not.
    if ((event->position().toPoint() - *pressPosition_).manhattanLength() <
        QApplication::startDragDistance())
        return;
    // Cleared first, so one press starts at most one drag.
    pressPosition_.reset();
    auto* drag = new QDrag(this);
    auto* payload = new QMimeData;
    payload->setText(scriptID_);
    drag->setMimeData(payload);
    // The row, held where the grip was taken.
    QWidget* row = parentWidget() ? parentWidget() : this;
    const DragPreview preview = previewOf(*row, mapTo(row, event->position().toPoint()));
    drag->setPixmap(preview.pixmap);
    drag->setHotSpot(preview.hotSpot);
    // The row may be rebuilt while the drag runs; only a handle still there resets itself.
    const QPointer<ScriptDragHandle> self(this);
    // Blocks until a drop or a cancel, with Move as the default action.
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    if (ScriptDragHandle* handle = self.data())
        handle->hover_->setOn(handle->underMouse() && handle->isShown());
}

ScriptDragHandle::DragPreview ScriptDragHandle::previewOf(QWidget& row, QPoint grip) {
    // Inside the target's 1.5-wide outline, with room to spare, and opaque, so the target's
    // own text never shows through.
    constexpr int kInset = 4;
    const qreal scale = row.devicePixelRatioF();
    // Four smaller on each side, so a 240 × 37 row gives 232 × 29. expandedTo keeps at least 1 × 1
    // for a tiny row.
    const QSize size = (row.size() - QSize(2 * kInset, 2 * kInset)).expandedTo(QSize(1, 1));
    // Allocated in device pixels and marked with the ratio, so it stays sharp on high-density
    // screens.
    QPixmap pixmap(size * scale);
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(0.13f, 0.13f, 0.15f));
        painter.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), 7, 7);
    }
    // The offset of −4 puts the row's point (4, 4) at the pixmap's corner. Only DrawChildren is
    // passed, so the row's own background is skipped and the dark rounded fill shows instead.
    row.render(&pixmap, QPoint(-kInset, -kInset), QRegion(), QWidget::DrawChildren);
    // The hot spot shifts by the same inset, so the grip stays under the pointer.
    return {pixmap, grip - QPoint(kInset, kInset)};
}

void ScriptDragHandle::paintEvent(QPaintEvent*) {
    // Fully faded out, so nothing is drawn.
    if (shown_->value() <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(shown_->value());
    const double hover = hover_->value();
    painter.setPen(Qt::NoPen);
    painter.setBrush(white(0.1 * hover));
    painter.drawRoundedRect(QRectF(rect()), 6, 6);
    // Three rows of two 2-point dots, 2 points apart, in an 8 × 12 frame.
    painter.setBrush(hover > 0.5 ? textPrimary() : textSecondary());
    // For the 22-point side, the 8 × 12 frame starts at (7, 5), and the dots land at x 8 and 12
    // and y 6, 10 and 14.
    const QPointF origin(kSide / 2.0 - 4, kSide / 2.0 - 6);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 2; ++column)
            painter.drawEllipse(
                QRectF(origin.x() + 1 + column * 4, origin.y() + 1 + row * 4, 2, 2));
}

} // namespace ploverkit
