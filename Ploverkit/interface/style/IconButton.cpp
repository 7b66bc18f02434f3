/*
 * Draws a small symbol button in one of two faces and lights it up under the pointer through a
 * Fade. The enter, leave, enable and setPointerOver paths all set that fade, through takesHover,
 * which subclasses can narrow. paintEvent applies drawnOpacity, draws the plain or tinted face,
 * and then the focus ring. Subclasses may also change drawnOpacity and give the button focus.
 */
#include "Ploverkit/interface/style/IconButton.h"

#include "Ploverkit/interface/style/Fade.h"
#include "Ploverkit/interface/style/FocusRing.h"
#include "Ploverkit/interface/style/Palette.h"
#include "Ploverkit/interface/style/Symbols.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace ploverkit {

IconButton::IconButton(QString symbol, IconButtonLook look, std::function<void()> action,
                       QWidget* parent)
    : QAbstractButton(parent)
    , symbol_(std::move(symbol))
    , look_(std::move(look))
    , action_(std::move(action))
    , hover_(new Fade(*this, look_.fadeMs, look_.easing)) {
    setFixedSize(look_.size);
    // The button takes no focus by default; a subclass grants Tab focus when it wants the ring.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    if (!look_.help.isEmpty()) {
        setToolTip(look_.help);
        setAccessibleName(look_.help);
    }
    // An empty action connects nothing, so clicks only emit clicked.
    if (action_)
        connect(this, &QAbstractButton::clicked, this, [this] { action_(); });
}

void IconButton::setSymbol(const QString& symbol) {
    if (symbol == symbol_)
        return;
    symbol_ = symbol;
    update();
}

void IconButton::setColor(const QColor& color) {
    if (color == color_)
        return;
    color_ = color;
    update();
}

bool IconButton::isHovered() const {
    return hover_->isOn();
}

void IconButton::setPointerOver(bool over) {
    // Even with the pointer over it, a button that takes no hover now stays dark.
    hover_->setOn(over && takesHover());
}

void IconButton::setOn(bool on) {
    if (on == isOn_)
        return;
    isOn_ = on;
    update();
}

double IconButton::fillOpacity() const {
    return isOn_ ? 0.14 : hover_->mix(0, look_.hoverFill);
}

double IconButton::drawnOpacity() const {
    return isEnabled() ? 1.0 : look_.disabledOpacity;
}

void IconButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    hover_->setOn(takesHover());
}

void IconButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    hover_->setOn(false);
}

void IconButton::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    // A button disabled under the pointer gets no leave event from the widget, so its hover is
    // dropped here.
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        hover_->setOn(false);
}

void IconButton::paintEvent(QPaintEvent*) {
    const double opacity = drawnOpacity();
    // A button drawn fully transparent paints nothing, not even its focus ring.
    if (opacity <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity);
    if (look_.face == IconButtonLook::Face::plain)
        paintPlain(painter);
    else
        paintTinted(painter);
    if (FocusRing::isShownOn(*this)) {
        // paintTinted scales the painter; resetting makes the ring follow the real edge rather
        // than the grown frame.
        painter.resetTransform();
        FocusRing::paint(painter, QRectF(rect()), look_.cornerRadius);
    }
}

void IconButton::paintPlain(QPainter& painter) const {
    if (const double fill = fillOpacity(); fill > 0) {
        QPainterPath square;
        square.addRoundedRect(QRectF(rect()), look_.cornerRadius, look_.cornerRadius);
        painter.fillPath(square, withOpacity(Qt::white, fill));
    }
    const QColor ink =
        mixColors(Palette::textSecondary(), Palette::textPrimary(), isOn_ ? 1.0 : hover_->value());
    paintSymbol(painter, symbol_, look_.glyph, ink, look_.weight);
}

void IconButton::paintTinted(QPainter& painter) const {
    const double hover = hover_->value();
    // Grown by 4 % about the centre under the pointer; the frame keeps a pixel of room for it.
    const QPointF centre = QRectF(rect()).center();
    // At full hover the scale is 1.04; the one-pixel inset of the frame leaves room for that
    // growth.
    const double scale = 1.0 + 0.04 * hover;
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);
    const QRectF frame = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double radius = look_.cornerRadius;
    if (hover > 0) {
        // A soft glow of the colour, fading outwards.
        painter.setPen(Qt::NoPen);
        // Drawn from the outermost ring inwards: at full hover ring 3 spreads 1.8 px at 0.05
        // opacity and ring 1 spreads 0.6 px at 0.1, so the glow thickens near the frame.
        for (int ring = 3; ring >= 1; --ring) {
            const double spread = ring * 0.6;
            painter.setBrush(withOpacity(color_, 0.2 * hover / (ring + 1)));
            painter.drawRoundedRect(frame.adjusted(-spread, -spread, spread, spread),
                                    radius + spread, radius + spread);
        }
    }
    const double inset = look_.outlineInset;
    // With the hover, the fill rises from 0.12 to 0.22 and the outline from 0.2 to 0.4.
    painter.setBrush(withOpacity(color_, 0.12 + 0.10 * hover));
    painter.setPen(QPen(withOpacity(color_, 0.2 + 0.2 * hover), 1));
    painter.drawRoundedRect(frame.adjusted(inset, inset, -inset, -inset), radius, radius);
    paintSymbol(painter, symbol_, look_.glyph, color_, look_.weight);
}

} // namespace ploverkit
