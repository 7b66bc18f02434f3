/*
 * Gives the sidebar its own names for the shared Palette, SystemColors and InterfaceFonts. Each
 * colour accessor returns a reference from those sources, and the font helpers add only optional
 * letter spacing.
 */
#include "Ploverkit/interface/sidebar/SidebarStyle.h"

#include "Ploverkit/interface/style/InterfaceFonts.h"
#include "Ploverkit/interface/style/Palette.h"

namespace ploverkit::sidebarstyle {

const QColor& sidebarBackground() {
    return Palette::sidebarBackground();
}
const QColor& hairline() {
    return Palette::hairline();
}
const QColor& accentBlue() {
    return Palette::accentBlue();
}
const QColor& accentAmber() {
    return Palette::accentAmber();
}
const QColor& textPrimary() {
    return Palette::textPrimary();
}
const QColor& textSecondary() {
    return Palette::textSecondary();
}
const QColor& textTertiary() {
    return Palette::textTertiary();
}
const QColor& systemRed() {
    return SystemColors::red();
}
const QColor& systemGreen() {
    return SystemColors::green();
}

QColor withOpacity(QColor color, double opacity) {
    // Qualified with ploverkit:: so the call reaches the shared helper and not this function
    // itself.
    return ploverkit::withOpacity(std::move(color), opacity);
}

QColor white(double opacity) {
    return withOpacity(Qt::white, opacity);
}

QFont textFont(int pixels, QFont::Weight weight, double letterSpacing) {
    QFont font = InterfaceFonts::text(pixels, weight);
    // Zero keeps the face's own spacing. The header title's 1.3 adds 1.3 pixels after each
    // character.
    if (letterSpacing != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return font;
}

QFont monospacedFont(int pixels, QFont::Weight weight) {
    return InterfaceFonts::monospaced(pixels, weight);
}

} // namespace ploverkit::sidebarstyle
