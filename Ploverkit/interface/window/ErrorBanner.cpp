/*
 * Draws a dismissible warning strip on a faint orange fill with a bottom rule. It holds an orange
 * triangle, a wrapping plain-text message that can be selected with the mouse, and a small close
 * button. The owner sets the text through setMessage and supplies the dismiss callback, which the
 * close button runs when clicked.
 */
#include "Ploverkit/interface/window/ErrorBanner.h"

#include "Ploverkit/interface/style/FocusRing.h"
#include "Ploverkit/interface/style/InterfaceFonts.h"
#include "Ploverkit/interface/style/Palette.h"
#include "Ploverkit/interface/style/Symbols.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace ploverkit {

namespace {

// A borderless button that is only its symbol.
class SymbolButton final : public QAbstractButton {
public:
    SymbolButton(QString symbol, double pixels, QWidget* parent)
        : QAbstractButton(parent)
        , symbol_(std::move(symbol))
        , pixels_(pixels) {
        // The button is the symbol plus 3 pixels on every side, matching where paintEvent draws
        // it: a 9-pixel symbol gives a 15 by 15 button.
        setFixedSize(static_cast<int>(pixels) + 6, static_cast<int>(pixels) + 6);
        setCursor(Qt::ArrowCursor);
        // With tab focus only, the button can be reached from the keyboard, but a click does not
        // give it focus.
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The symbol brightens under the pointer. enterEvent and leaveEvent request the repaint
        // that picks up the new colour.
        const QColor color = underMouse() ? Palette::textPrimary() : Palette::textSecondary();
        paintSymbol(painter, symbol_, QRectF(3, 3, pixels_, pixels_), color, 1.6);
        if (FocusRing::isShownOn(*this))
            FocusRing::paint(painter, QRectF(rect()), 3);
    }
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }

private:
    QString symbol_;
    double pixels_;
};

} // namespace

ErrorBanner::ErrorBanner(std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent)
    , message_(new QLabel(this)) {
    setObjectName(QStringLiteral("errorBanner"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 14, 11);
    row->setSpacing(9);
    row->setAlignment(Qt::AlignTop);
    auto* symbol = new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), 12,
                                  SystemColors::orange(), this);
    row->addWidget(symbol, 0, Qt::AlignTop);
    message_->setObjectName(QStringLiteral("errorBannerMessage"));
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    message_->setFont(InterfaceFonts::text(InterfaceFonts::kCaption));
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette palette = message_->palette();
    palette.setColor(QPalette::WindowText, Palette::textPrimary());
    message_->setPalette(palette);
    row->addWidget(message_, 1, Qt::AlignTop);
    auto* close = new SymbolButton(QStringLiteral("xmark"), 9, this);
    close->setObjectName(QStringLiteral("errorBannerDismiss"));
    close->setToolTip(QStringLiteral("Dismiss"));
    row->addWidget(close, 0, Qt::AlignTop);
    connect(close, &QAbstractButton::clicked, this, [dismiss = std::move(dismiss)] {
        // An empty callback is skipped, since calling an empty std::function throws.
        if (dismiss)
            dismiss();
    });
}

void ErrorBanner::setMessage(const QString& message) {
    if (message_->text() != message)
        message_->setText(message);
}

QString ErrorBanner::message() const {
    return message_->text();
}

void ErrorBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), withOpacity(SystemColors::orange(), 0.12));
    // A one-pixel line along the bottom edge, slightly stronger than the fill, separates the
    // banner from what lies below.
    painter.fillRect(QRect(0, height() - 1, width(), 1), withOpacity(SystemColors::orange(), 0.15));
}

} // namespace ploverkit
