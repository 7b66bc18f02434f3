/*
 * Builds the window's fonts. `text` and `monospaced` each hand `make` a fixed list of fallback
 * families, a style hint and a weight. `make` sets the size through `setPixels`, which keeps whole
 * pixel sizes in pixels and turns fractional ones into points.
 */
#include "Ploverkit/interface/style/InterfaceFonts.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <cmath>

namespace ploverkit {

namespace {

// Qt takes whole pixel sizes only; a fractional one becomes points at the screen's
// logical resolution.
void setPixels(QFont& font, double pixels) {
    if (std::floor(pixels) == pixels) {
        font.setPixelSize(static_cast<int>(pixels));
        return;
    }
    // With no primary screen the conversion assumes 96 dpi. At that resolution the terminal's 12.5
    // pixels become 12.5 × 72 / 96 = 9.375 points.
    double dpi = 96.0;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        dpi = screen->logicalDotsPerInchY();
    font.setPointSizeF(pixels * 72.0 / dpi);
}

QFont make(const QStringList& families, double pixels, QFont::Weight weight,
           QFont::StyleHint hint) {
    QFont font;
    font.setFamilies(families);
    font.setStyleHint(hint);
    font.setWeight(weight);
    setPixels(font, pixels);
    return font;
}

} // namespace

QFont InterfaceFonts::text(double pixels, QFont::Weight weight) {
    // Built once, on the first call, and shared by every later call. `setFamilies` treats the list
    // as a priority order, so the families are tried from first to last.
    static const QStringList families = {QStringLiteral("Inter"), QStringLiteral("Cantarell"),
                                         QStringLiteral("Noto Sans"),
                                         QStringLiteral("DejaVu Sans")};
    return make(families, pixels, weight, QFont::SansSerif);
}

QFont InterfaceFonts::monospaced(double pixels, QFont::Weight weight) {
    static const QStringList families = {QStringLiteral("DejaVu Sans Mono"),
                                         QStringLiteral("Noto Sans Mono"),
                                         QStringLiteral("Liberation Mono")};
    QFont font = make(families, pixels, weight, QFont::Monospace);
    // Sets fixed pitch as well as the Monospace hint, so the font asks for fixed pitch even when a
    // fallback family is chosen.
    font.setFixedPitch(true);
    return font;
}

} // namespace ploverkit
