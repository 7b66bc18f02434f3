#include "Ploverkit/interface/output/OutputHeaderIconButton.h"

#include "Ploverkit/interface/style/Palette.h"
#include "Ploverkit/interface/style/Symbols.h"

#include <QPainter>
#include <QPainterPath>

namespace ploverkit {

OutputHeaderIconButton::OutputHeaderIconButton(QString symbol, const QString& help,
                                               std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
    , symbol_(std::move(symbol))
    , fade_(new Fade(*this, 150, QEasingCurve::InOutQuad)) {
    setFixedSize(kSide, kSide);
    setToolTip(help);
    setAccessibleName(help);
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
}

void OutputHeaderIconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath square;
    square.addRoundedRect(QRectF(rect()), 7, 7);
    painter.fillPath(
        square, mixColors(QColor(255, 255, 255, 0), withOpacity(Qt::white, 0.1), fade_->value()));
    const QColor color =
        mixColors(Palette::textSecondary(), Palette::textPrimary(), fade_->value());
    paintSymbol(painter, symbol_, QRectF(7.5, 7.5, 11, 11), color, 1.3);
}

void OutputHeaderIconButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    fade_->setOn(true);
}

void OutputHeaderIconButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    fade_->setOn(false);
}

} // namespace ploverkit
