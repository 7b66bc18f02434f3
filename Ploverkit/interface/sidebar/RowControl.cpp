#include "Ploverkit/interface/sidebar/RowControl.h"

#include "Ploverkit/interface/sidebar/SidebarStyle.h"
#include "Ploverkit/interface/style/Fade.h"

#include <QEvent>
#include <QPainter>

namespace ploverkit {

using namespace sidebarstyle;

RowControl::RowControl(std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
    , action_(std::move(action))
    , hover_(new Fade(*this, 120, QEasingCurve::OutQuad)) {
    setFixedSize(28, 24);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (action_)
            action_();
    });
}

void RowControl::setLook(const QString& symbol, const QColor& color) {
    if (symbol == symbol_ && color == color_)
        return;
    symbol_ = symbol;
    color_ = color;
    setAccessibleName(symbol == QLatin1String("stop.fill") ? QStringLiteral("Stop")
                                                           : QStringLiteral("Run"));
    update();
}

bool RowControl::isHovered() const {
    return hover_->isOn();
}

void RowControl::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    hover_->setOn(isEnabled());
}

void RowControl::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    hover_->setOn(false);
}

void RowControl::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        hover_->setOn(false);
}

void RowControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : kDisabledOpacity);
    const double hover = hover_->value();
    // Grown by 4 % about the centre under the pointer.
    const double scale = 1.0 + 0.04 * hover;
    painter.translate(width() / 2.0, height() / 2.0);
    painter.scale(scale, scale);
    painter.translate(-width() / 2.0, -height() / 2.0);
    const QRectF frame = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (hover > 0) {
        // A soft glow of the control's colour, fading outwards.
        painter.setPen(Qt::NoPen);
        for (int ring = 3; ring >= 1; --ring) {
            painter.setBrush(withOpacity(color_, 0.2 * hover / (ring + 1)));
            painter.drawRoundedRect(
                frame.adjusted(-ring * 0.6, -ring * 0.6, ring * 0.6, ring * 0.6), 7 + ring * 0.6,
                7 + ring * 0.6);
        }
    }
    painter.setBrush(withOpacity(color_, 0.12 + 0.10 * hover));
    painter.setPen(QPen(withOpacity(color_, 0.2 + 0.2 * hover), 1));
    painter.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
    paintSymbol(painter, symbol_, QRectF(width() / 2.0 - 5, height() / 2.0 - 5, 10, 10), color_,
                1.6);
}

} // namespace ploverkit
