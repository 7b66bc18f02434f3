#include "Ploverkit/interface/tabs/TabCloseButton.h"

namespace ploverkit {

namespace {

IconButtonLook closeLook() {
    IconButtonLook look;
    look.size = {TabCloseButton::kSide, TabCloseButton::kSide};
    // An 8-point bold glyph: the cross itself covers about two thirds of its em box.
    look.glyph = QRectF(4, 4, 8, 8);
    look.weight = 1.47;
    look.cornerRadius = 4;
    look.hoverFill = 0.12;
    look.fadeMs = 140;
    look.easing = QEasingCurve::InOutCubic;
    look.help = QStringLiteral("Close Tab");
    return look;
}

} // namespace

TabCloseButton::TabCloseButton(QWidget* parent)
    : IconButton(QStringLiteral("xmark"), closeLook(), {}, parent) {
    setObjectName(QStringLiteral("tabCloseButton"));
}

} // namespace ploverkit
