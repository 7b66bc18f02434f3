#include "Ploverkit/interface/tray/MenuBarRowControl.h"

#include "Ploverkit/interface/style/Fade.h"
#include "Ploverkit/interface/style/Palette.h"
#include "Ploverkit/interface/style/Symbols.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace ploverkit {

MenuBarRowControl::MenuBarRowControl(QString symbol, QColor color, const QString& help,
                                     QWidget* parent)
    : QAbstractButton(parent)
    , symbol_(std::move(symbol))
    , color_(std::move(color))
    , hover_(new Fade(*this, 120, QEasingCurve::OutCubic)) {
    setObjectName(QStringLiteral("menuBarRowControl"));
    setFixedSize(kSize);
    setFocusPolicy(Qt::NoFocus);
    setToolTip(help);
    setAccessibleName(help);
}

bool MenuBarRowControl::isHovered() const {
    return hover_->isOn();
}

void MenuBarRowControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Grown by 4% about the centre while hovered; the frame keeps a pixel of room for it.
    const QPointF centre = QRectF(rect()).center();
    painter.translate(centre);
    const double scale = hover_->mix(1.0, 1.04);
    painter.scale(scale, scale);
    painter.translate(-centre);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath shape;
    shape.addRoundedRect(box, 7, 7);
    if (hover_->value() > 0) {
        // The glow: the colour fading out around the shape.
        QRadialGradient glow(centre, box.width() / 2 + 7);
        glow.setColorAt(0.6, withOpacity(color_, hover_->mix(0, 0.2)));
        glow.setColorAt(1, withOpacity(color_, 0));
        painter.fillRect(QRectF(rect()), glow);
    }
    painter.fillPath(shape, withOpacity(color_, hover_->mix(0.12, 0.22)));
    painter.setPen(QPen(withOpacity(color_, hover_->mix(0.2, 0.4)), 1));
    painter.drawPath(shape);
    const QRectF glyph(centre.x() - 5, centre.y() - 5, 10, 10);
    paintSymbol(painter, symbol_, glyph, color_, 1.47);
}

void MenuBarRowControl::enterEvent(QEnterEvent* event) {
    hover_->setOn(true);
    QAbstractButton::enterEvent(event);
}

void MenuBarRowControl::leaveEvent(QEvent* event) {
    hover_->setOn(false);
    QAbstractButton::leaveEvent(event);
}

} // namespace ploverkit
