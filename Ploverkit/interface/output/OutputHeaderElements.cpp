/*
 * Implements the painted pieces of the output headers: the translucent bar with a bottom hairline,
 * the status dot, the amber needs-input badge, and a rounded text button with a hover fade. It
 * also has factory functions for title and caption labels. Colours come from the palette, and a
 * label's colour is set through the WindowText role of its own palette.
 */
#include "Ploverkit/interface/output/OutputHeaderElements.h"

#include "Ploverkit/interface/style/ElidedLabel.h"
#include "Ploverkit/interface/style/FocusRing.h"
#include "Ploverkit/interface/style/InterfaceFonts.h"
#include "Ploverkit/interface/style/Palette.h"
#include "Ploverkit/interface/style/Symbols.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace ploverkit {

namespace {
void setTextColor(QLabel& label, const QColor& color) {
    // The label's current palette is copied and changed, so its other roles keep their values.
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, color);
    label.setPalette(palette);
}
} // namespace

OutputHeaderBar::OutputHeaderBar(QWidget* parent)
    : QWidget(parent)
    , row_(new QHBoxLayout(this)) {
    setFixedHeight(kHeight);
    // The bottom margin of 1 keeps the items off the hairline painted in the last pixel row.
    row_->setContentsMargins(12, 0, 12, 1);
    row_->setSpacing(9);
}

void OutputHeaderBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The window background at 54% opacity, then a 1-pixel hairline on the bottom row: at height
    // 38, that is row y=37.
    painter.fillRect(rect(), withOpacity(Palette::windowBackground(), 0.54));
    painter.fillRect(QRect(0, height() - 1, width(), 1), Palette::hairline());
}

StatusDot::StatusDot(QWidget* parent)
    : QWidget(parent) {
    setFixedSize(kSide, kSide);
    setObjectName(QStringLiteral("statusDot"));
}

void StatusDot::setColor(const QColor& color) {
    // An unchanged colour skips the repaint.
    if (color == color_)
        return;
    color_ = color;
    update();
}

void StatusDot::paintEvent(QPaintEvent*) {
    // A fully transparent colour means there is no status colour, so nothing is painted.
    if (color_.alpha() == 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color_);
    // The ellipse fills the whole 7 by 7 widget.
    painter.drawEllipse(QRectF(rect()));
}

NeedsInputBadge::NeedsInputBadge(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("needsInputBadge"));
    setAccessibleName(QStringLiteral("Needs Input"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(new SymbolView(QStringLiteral("keyboard"), 12, Palette::accentAmber(), this));
    auto* text = makeCaption(Palette::accentAmber(), this);
    text->setFont(InterfaceFonts::text(InterfaceFonts::kCaption, QFont::Medium));
    text->setText(QStringLiteral("Needs Input"));
    row->addWidget(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

HeaderTextButton::HeaderTextButton(const QString& title, std::function<void()> action,
                                   QWidget* parent)
    : QAbstractButton(parent)
    , fade_(new Fade(*this, 150, QEasingCurve::InOutQuad)) {
    setText(title);
    setFont(InterfaceFonts::text(InterfaceFonts::kCaption, QFont::Medium));
    // The button takes focus only through Tab; a click does not take it.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A null action is allowed, and a click then does nothing.
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
}

QSize HeaderTextButton::sizeHint() const {
    const QFontMetrics metrics(font());
    // The width is the text's advance plus 18, which is 9 on each side, and the height is fixed at
    // 22: text 40 wide gives 58 by 22.
    return {metrics.horizontalAdvance(text()) + 18, 22};
}

void HeaderTextButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset puts the 1-pixel outline on pixel centres, so it is drawn crisply.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    // Bordered: a faint fill and outline, brighter by 0.12 under the pointer.
    painter.fillPath(shape, withOpacity(Qt::white, 0.07 + 0.12 * fade_->value()));
    painter.setPen(QPen(withOpacity(Qt::white, 0.14), 1));
    painter.drawPath(shape);
    // With the same fade, the text moves from the secondary to the primary text colour.
    painter.setPen(mixColors(Palette::textSecondary(), Palette::textPrimary(), fade_->value()));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
    // The focus ring is drawn last, over the button, with the same corner radius of 5.
    if (FocusRing::isShownOn(*this))
        FocusRing::paint(painter, QRectF(rect()), 5);
}

void HeaderTextButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    fade_->setOn(true);
}

void HeaderTextButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    fade_->setOn(false);
}

QLabel* makeHeaderTitle(QWidget* parent) {
    auto* title = new ElidedLabel(parent);
    title->setObjectName(QStringLiteral("headerTitle"));
    title->setFont(InterfaceFonts::monospaced(12, QFont::DemiBold));
    // Titles use the primary text colour; captions get whatever colour the caller passes.
    setTextColor(*title, Palette::textPrimary());
    return title;
}

QLabel* makeCaption(const QColor& color, QWidget* parent) {
    auto* label = new ElidedLabel(parent);
    label->setFont(InterfaceFonts::text(InterfaceFonts::kCaption));
    setTextColor(*label, color);
    return label;
}

} // namespace ploverkit
