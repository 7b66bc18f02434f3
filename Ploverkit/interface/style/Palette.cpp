/*
 * Defines the shared colours as function-local statics. Each is built on its first call and
 * returned by reference, so every caller sees the same object. `withOpacity` and `mixColors`
 * derive new colours from them and return them by value.
 */
#include "Ploverkit/interface/style/Palette.h"

namespace ploverkit {

namespace {
QColor white(double opacity) {
    // The opacity goes straight into alpha, so the text colours are pure white at falling alpha
    // rather than grey values.
    return QColor::fromRgbF(1.0f, 1.0f, 1.0f, static_cast<float>(opacity));
}
QColor srgb(double red, double green, double blue) {
    return QColor::fromRgbF(static_cast<float>(red), static_cast<float>(green),
                            static_cast<float>(blue));
}
} // namespace

const QColor& Palette::windowBackground() {
    static const QColor color = srgb(0.035, 0.035, 0.043);
    return color;
}
const QColor& Palette::sidebarBackground() {
    static const QColor color = srgb(0.047, 0.047, 0.055);
    return color;
}
const QColor& Palette::outputBackground() {
    static const QColor color = srgb(0.031, 0.031, 0.038);
    return color;
}
const QColor& Palette::headerHighlight() {
    static const QColor color = srgb(0.088, 0.088, 0.102);
    return color;
}
const QColor& Palette::hairline() {
    static const QColor color = white(0.08);
    return color;
}
const QColor& Palette::accentBlue() {
    static const QColor color = srgb(0.1, 0.41, 1.0);
    return color;
}
const QColor& Palette::accentAmber() {
    static const QColor color = srgb(1.0, 0.67, 0.16);
    return color;
}
const QColor& Palette::textPrimary() {
    static const QColor color = white(0.92);
    return color;
}
const QColor& Palette::textSecondary() {
    static const QColor color = white(0.68);
    return color;
}
const QColor& Palette::textTertiary() {
    static const QColor color = white(0.48);
    return color;
}

// The status colours are built from 8-bit components, unlike the floating-point components above.
const QColor& SystemColors::orange() {
    static const QColor color(0xFF, 0x9F, 0x0A);
    return color;
}
const QColor& SystemColors::red() {
    static const QColor color(0xFF, 0x45, 0x3A);
    return color;
}
const QColor& SystemColors::green() {
    static const QColor color(0x30, 0xD1, 0x58);
    return color;
}

QColor withOpacity(QColor color, double opacity) {
    // Alpha is multiplied rather than replaced. For example, `textPrimary` at alpha 0.92 with
    // opacity 0.5 becomes 0.46.
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

QColor mixColors(const QColor& from, const QColor& to, double amount) {
    // Each channel, alpha included, moves linearly from `from` toward `to`. For example, the menu
    // surface's red 0.11 mixed toward white by 0.22 gives 0.11 + 0.89 × 0.22 ≈ 0.306.
    const auto mix = [amount](float a, float b) { return float(a + (b - a) * amount); };
    return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()),
                            mix(from.blueF(), to.blueF()), mix(from.alphaF(), to.alphaF()));
}

} // namespace ploverkit
