#include "Ploverkit/interface/sidebar/SidebarIconButton.h"

#include "Ploverkit/interface/sidebar/SidebarStyle.h"
#include "Ploverkit/interface/style/Fade.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace ploverkit {

using namespace sidebarstyle;

namespace {

QColor mix(const QColor& from, const QColor& to, double amount) {
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * amount),
                            float(from.greenF() + (to.greenF() - from.greenF()) * amount),
                            float(from.blueF() + (to.blueF() - from.blueF()) * amount),
                            float(from.alphaF() + (to.alphaF() - from.alphaF()) * amount));
}

} // namespace

SidebarIconButton::SidebarIconButton(QString symbol, const QString& help,
                                     std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
    , symbol_(std::move(symbol))
    , action_(std::move(action))
    , hover_(new Fade(*this, 150))
    , shown_(new Fade(*this, 150)) {
    setFixedSize(kSide, kSide);
    setFocusPolicy(Qt::NoFocus);
    setToolTip(help);
    setAccessibleName(help);
    setCursor(Qt::ArrowCursor);
    shown_->setOn(true);
    connect(this, &QAbstractButton::clicked, this, &SidebarIconButton::performAction);
}

void SidebarIconButton::setShown(bool shown) {
    if (shown == isShown_)
        return;
    isShown_ = shown;
    shown_->setOn(shown);
    // Transparent to the pointer while hidden: clicks reach what lies below.
    setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    if (!shown)
        hover_->setOn(false);
}

bool SidebarIconButton::isHovered() const {
    return hover_->isOn();
}

void SidebarIconButton::performAction() {
    if (!isShown_)
        return;
    if (action_)
        action_();
    // Nothing keeps the focus after the click; the window itself holds it.
    QTimer::singleShot(0, qApp, [] {
        const QPointer<QWidget> window = QApplication::activeWindow();
        if (window && window->focusWidget())
            window->focusWidget()->clearFocus();
    });
}

void SidebarIconButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    hover_->setOn(isShown_);
}

void SidebarIconButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    hover_->setOn(false);
}

void SidebarIconButton::paintEvent(QPaintEvent*) {
    if (shown_->value() <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(shown_->value());
    const double hover = hover_->value();
    painter.setPen(Qt::NoPen);
    painter.setBrush(white(0.1 * hover));
    painter.drawRoundedRect(QRectF(rect()), 6, 6);
    paintSymbol(painter, symbol_, QRectF(5, 5, 12, 12), mix(textSecondary(), textPrimary(), hover),
                1.45);
}

} // namespace ploverkit
