/*
 * Sets up the shared IconButton as a row's run/stop control. The look is fixed at construction,
 * and setLook changes only the symbol, colour and accessible name.
 */
#include "Ploverkit/interface/sidebar/RowControl.h"

namespace ploverkit {

namespace {

IconButtonLook rowControlLook() {
    IconButtonLook look;
    look.size = {28, 24};
    // A 10 × 10 glyph centred in 28 × 24 has its corner at (9, 7).
    look.glyph = QRectF(28 / 2.0 - 5, 24 / 2.0 - 5, 10, 10);
    look.weight = 1.6;
    look.face = IconButtonLook::Face::tinted;
    look.fadeMs = 120;
    look.easing = QEasingCurve::OutQuad;
    look.disabledOpacity = RowControl::kDisabledOpacity;
    return look;
}

} // namespace

RowControl::RowControl(std::function<void()> action, QWidget* parent)
    : IconButton(QString(), rowControlLook(), std::move(action), parent) {}

void RowControl::setLook(const QString& symbol, const QColor& color) {
    setSymbol(symbol);
    setColor(color);
    // Any symbol other than "stop.fill" is announced as Run.
    setAccessibleName(symbol == QLatin1String("stop.fill") ? QStringLiteral("Stop")
                                                           : QStringLiteral("Run"));
}

} // namespace ploverkit
