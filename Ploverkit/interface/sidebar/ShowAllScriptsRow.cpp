/*
 * Paints the drawer's "Show All" row as a button and runs its action on click. A Fade tracks the
 * pointer. Its value sets both the strength of the rounded hover fill and, past halfway, the
 * change from secondary to primary text colour. The focus ring is painted last, over the content.
 */
#include "Ploverkit/interface/sidebar/ShowAllScriptsRow.h"

#include "Ploverkit/interface/sidebar/SidebarStyle.h"
#include "Ploverkit/interface/style/ElidedLabel.h"
#include "Ploverkit/interface/style/Fade.h"
#include "Ploverkit/interface/style/FocusRing.h"
#include "Ploverkit/interface/style/Symbols.h"

#include <QPainter>

namespace ploverkit {

using namespace sidebarstyle;

ShowAllScriptsRow::ShowAllScriptsRow(std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
    , action_(std::move(action))
    , hover_(new Fade(*this, 140)) {
    setObjectName(QStringLiteral("showAllScriptsRow"));
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // Reached by Tab but not taken by a click.
    setFocusPolicy(Qt::TabFocus);
    setText(QStringLiteral("Show All"));
    setAccessibleName(QStringLiteral("Show All"));
    setToolTip(QStringLiteral("Show All Scripts"));
    setFont(textFont(12, QFont::Medium));
    connect(this, &QAbstractButton::clicked, this, [this] {
        // An empty std::function does nothing here instead of throwing.
        if (action_)
            action_();
    });
}

bool ShowAllScriptsRow::isHovered() const {
    return hover_->isOn();
}

void ShowAllScriptsRow::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    hover_->setOn(true);
}

void ShowAllScriptsRow::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    hover_->setOn(false);
}

void ShowAllScriptsRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double hover = hover_->value();
    if (hover > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(white(0.06 * hover));
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    // At a hover value of 0.6 the text and symbol are already primary, while the fill is still
    // only white at 0.036.
    const QColor color = hover > 0.5 ? textPrimary() : textSecondary();
    // Padded 8, a 28 × 24 symbol frame, 8 apart, then the text.
    paintSymbol(painter, QStringLiteral("eye"), QRectF(8 + 14 - 6, height() / 2.0 - 6, 12, 12),
                color, 1.3);
    painter.setPen(color);
    painter.setFont(font());
    // The text starts at 44 and leaves 22 on the right. A 240-wide row gives 182 for the text;
    // rows narrower than 58 clamp it to 0.
    const QRect textBox(8 + 28 + 8, 0, std::max(0, width() - 8 - 28 - 8 - 8 - 6), height());
    painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
                     elidedLine(text(), fontMetrics(), textBox.width()));
    if (FocusRing::isShownOn(*this))
        FocusRing::paint(painter, QRectF(rect()), 8);
}

} // namespace ploverkit
