/*
 * Draws the drawer's bar as a button and takes its state from setState. The hidden count feeds the
 * capsule, the expanded flag picks the chevron, tooltip and accessible name, and a hover Fade
 * drives the chevron's highlight. Clicks come from QAbstractButton, and the drawer connects to
 * clicked.
 */
#include "Ploverkit/interface/sidebar/HiddenScriptsToggleBar.h"

#include "Ploverkit/interface/sidebar/SidebarStyle.h"
#include "Ploverkit/interface/style/Fade.h"
#include "Ploverkit/interface/style/FocusRing.h"
#include "Ploverkit/interface/style/Symbols.h"

#include <QFontMetrics>
#include <QPainter>

namespace ploverkit {

using namespace sidebarstyle;

HiddenScriptsToggleBar::HiddenScriptsToggleBar(QWidget* parent)
    : QAbstractButton(parent)
    , hover_(new Fade(*this, 150)) {
    setObjectName(QStringLiteral("hiddenScriptsToggle"));
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // Reached by Tab only, so a mouse click does not give it focus.
    setFocusPolicy(Qt::TabFocus);
    // Sets the collapsed tooltip and accessible name before any state arrives.
    setState(0, false);
}

void HiddenScriptsToggleBar::setState(qsizetype count, bool isExpanded) {
    count_ = count;
    isExpanded_ = isExpanded;
    const QString help = isExpanded ? QStringLiteral("Collapse Hidden Scripts")
                                    : QStringLiteral("Show Hidden Scripts");
    setToolTip(help);
    setAccessibleName(help);
    update();
}

QString HiddenScriptsToggleBar::chevronSymbol() const {
    return isExpanded_ ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down");
}

bool HiddenScriptsToggleBar::isHovered() const {
    return hover_->isOn();
}

void HiddenScriptsToggleBar::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    hover_->setOn(true);
}

void HiddenScriptsToggleBar::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    hover_->setOn(false);
}

void HiddenScriptsToggleBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double hover = hover_->value();
    const double middle = height() / 2.0;

    // The rule over the top edge.
    painter.fillRect(QRectF(0, 0, width(), 1), hairline());

    // Left: the symbol in a 28 × 24 frame, then "Hidden", 8 apart, padded 16.
    double x = 16;
    // A 13-point symbol centred in the 28-wide frame, so its left edge is at 16 + 14 - 6.5 = 23.5.
    paintSymbol(painter, QStringLiteral("eye.slash"), QRectF(x + 14 - 6.5, middle - 6.5, 13, 13),
                textSecondary(), 1.3);
    // The title starts at 16 + 28 + 8 = 52.
    x += 28 + 8;
    const QFont label = textFont(11, QFont::Medium);
    painter.setFont(label);
    painter.setPen(textSecondary());
    const QString title = QStringLiteral("Hidden");
    // One point wider than the measured advance, leaving room for rounding.
    painter.drawText(QRectF(x, 0, QFontMetricsF(label).horizontalAdvance(title) + 1, height()),
                     Qt::AlignLeft | Qt::AlignVCenter, title);

    // Right: the chevron's 22 × 22 square, padded 16; 8 to its left, the count's capsule.
    const QRectF chevron(width() - 16 - 22, middle - 11, 22, 22);
    painter.setPen(Qt::NoPen);
    // The chevron's background fades in with hover, up to 10% white.
    painter.setBrush(white(0.1 * hover));
    painter.drawRoundedRect(chevron, 6, 6);
    paintSymbol(painter, chevronSymbol(), chevron.adjusted(6.5, 6.5, -6.5, -6.5),
                hover > 0.5 ? textPrimary() : textSecondary(), 1.6);

    const QFont digits = monospacedFont(10, QFont::Medium);
    const QFontMetricsF digitMetrics(digits);
    const QString number = QString::number(count_);
    const double capsuleWidth = digitMetrics.horizontalAdvance(number) + 14;
    const double capsuleHeight = digitMetrics.height() + 4;
    // The width is the digits' advance plus 7 on each side, and the height is the font height plus
    // 2 above and below. The right edge sits 8 left of the chevron, so a longer count grows the
    // capsule leftwards.
    const QRectF capsule(chevron.left() - 8 - capsuleWidth, middle - capsuleHeight / 2,
                         capsuleWidth, capsuleHeight);
    painter.setBrush(white(0.09));
    // A radius of half the height gives fully round ends.
    painter.drawRoundedRect(capsule, capsuleHeight / 2, capsuleHeight / 2);
    painter.setFont(digits);
    painter.setPen(textSecondary());
    painter.drawText(capsule, Qt::AlignCenter, number);
    // Inside the rule, so the ring keeps clear of the list above.
    if (FocusRing::isShownOn(*this))
        FocusRing::paint(painter, QRectF(rect()).adjusted(2, 3, -2, -2), 6);
}

} // namespace ploverkit
