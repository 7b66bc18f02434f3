/*
 * Builds the placeholder that stands in while every script is hidden, and the small button it
 * holds, which paints its own rounded fill and brightens through a Fade as the pointer enters and
 * leaves. The view centres a symbol, a title and the button between two equal stretches, and each
 * click runs the callback it was given.
 */
#include "Ploverkit/interface/sidebar/AllScriptsHiddenView.h"

#include "Ploverkit/interface/sidebar/SidebarStyle.h"
#include "Ploverkit/interface/style/Fade.h"
#include "Ploverkit/interface/style/FocusRing.h"
#include "Ploverkit/interface/style/Symbols.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace ploverkit {

using namespace sidebarstyle;

SmallBorderedButton::SmallBorderedButton(const QString& text, QWidget* parent)
    : QAbstractButton(parent)
    , hover_(new Fade(*this, 150)) {
    setText(text);
    setAccessibleName(text);
    setFont(textFont(10, QFont::Medium));
    setFocusPolicy(Qt::TabFocus);
    // The font is set before the size is fixed because the width comes from the text measured in
    // that font. The size is taken once, so a later setText does not resize the button.
    setFixedSize(sizeHint());
}

bool SmallBorderedButton::isHovered() const {
    return hover_->isOn();
}

QSize SmallBorderedButton::sizeHint() const {
    // Adds 10 pixels on each side of the text: a text 40 pixels wide gives a 60×20 button.
    return {fontMetrics().horizontalAdvance(text()) + 20, 20};
}

void SmallBorderedButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    hover_->setOn(true);
}

void SmallBorderedButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    hover_->setOn(false);
}

void SmallBorderedButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double hover = hover_->value();
    // The bordered style's fill, brightened by 0.12 under the pointer.
    painter.setBrush(white(0.1 + 0.12 * hover + (isDown() ? 0.06 : 0)));
    painter.setPen(QPen(white(0.12), 1));
    // The half-pixel inset puts the 1-pixel border on pixel centres, which keeps it sharp and
    // inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    // The text switches to the primary colour once the fade passes halfway; it does not blend
    // between the two colours.
    painter.setPen(hover > 0.5 ? textPrimary() : textSecondary());
    painter.drawText(rect(), Qt::AlignCenter, text());
    if (FocusRing::isShownOn(*this))
        FocusRing::paint(painter, QRectF(rect()), 5);
}

AllScriptsHiddenView::AllScriptsHiddenView(std::function<void()> showAll, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("allScriptsHiddenView"));
    // The placeholder ignores width so it never widens the sidebar, and it expands in height to
    // fill the list's place.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    auto* symbol = new SymbolView(QStringLiteral("eye.slash"), 30, QSize(40, 34), textTertiary());
    auto* title = new QLabel(QStringLiteral("All Scripts Hidden"));
    title->setObjectName(QStringLiteral("allScriptsHiddenTitle"));
    title->setFont(textFont(14, QFont::DemiBold));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(textSecondary().name(QColor::HexArgb)));
    title->setAlignment(Qt::AlignCenter);
    button_ = new SmallBorderedButton(QStringLiteral("Show All"));
    button_->setObjectName(QStringLiteral("revealAllScriptsButton"));
    // The callback is moved into the lambda; when it is empty, clicking does nothing.
    connect(button_, &QAbstractButton::clicked, this, [showAll = std::move(showAll)] {
        if (showAll)
            showAll();
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(14);
    // Equal stretches above and below centre the symbol, title and button vertically.
    layout->addStretch(1);
    layout->addWidget(symbol, 0, Qt::AlignHCenter);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    layout->addWidget(button_, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

} // namespace ploverkit
