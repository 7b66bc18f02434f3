/*
 * Builds the tray row's stop or clear button as an IconButton with a fixed tinted look: the helper
 * below fills in the look, and the constructor adds the colour and the focus rule.
 */
#include "Ploverkit/interface/tray/MenuBarRowControl.h"

namespace ploverkit {

namespace {

IconButtonLook rowControlLook(const QString& help) {
    IconButtonLook look;
    look.size = MenuBarRowControl::kSize;
    // The 10 × 10 glyph is centred in the control: for 28 × 24 its corner is at (9, 7).
    look.glyph = QRectF(MenuBarRowControl::kSize.width() / 2.0 - 5,
                        MenuBarRowControl::kSize.height() / 2.0 - 5, 10, 10);
    look.weight = 1.47;
    look.face = IconButtonLook::Face::tinted;
    look.outlineInset = 0;
    look.fadeMs = 120;
    look.easing = QEasingCurve::OutCubic;
    look.help = help;
    return look;
}

} // namespace

MenuBarRowControl::MenuBarRowControl(QString symbol, QColor color, const QString& help,
                                     QWidget* parent)
    : IconButton(std::move(symbol), rowControlLook(help), {}, parent) {
    setObjectName(QStringLiteral("menuBarRowControl"));
    // Tab focus only, so clicking the control doesn't move keyboard focus onto it.
    setFocusPolicy(Qt::TabFocus);
    setColor(color);
}

} // namespace ploverkit
