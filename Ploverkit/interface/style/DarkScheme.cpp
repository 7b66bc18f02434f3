#include "Ploverkit/interface/style/DarkScheme.h"

#include "Ploverkit/interface/style/InterfaceFonts.h"
#include "Ploverkit/interface/style/InterfaceStyle.h"
#include "Ploverkit/interface/style/Palette.h"

#include <QApplication>
#include <QToolTip>
#include <optional>

namespace ploverkit {

QPalette darkSchemePalette() {
    QPalette palette;
    const QColor text = Palette::textPrimary();
    const QColor base(28, 28, 32);
    palette.setColor(QPalette::Window, Palette::windowBackground());
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, QColor(36, 36, 40));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(44, 44, 48));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::ToolTipBase, QColor(40, 40, 44));
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::Highlight, Palette::accentBlue());
    palette.setColor(QPalette::HighlightedText, Qt::white);
    // Links (the About panel's) in a blue that reads on the dark background.
    palette.setColor(QPalette::Link, QColor(100, 170, 255));
    palette.setColor(QPalette::LinkVisited, QColor(160, 140, 255));
    palette.setColor(QPalette::PlaceholderText, Palette::textTertiary());
    palette.setColor(QPalette::Disabled, QPalette::Text, Palette::textTertiary());
    palette.setColor(QPalette::Disabled, QPalette::WindowText, Palette::textTertiary());
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, Palette::textTertiary());
    // The shades Fusion draws frames, separators and bevels with, dark to match.
    palette.setColor(QPalette::Light, QColor(64, 64, 70));
    palette.setColor(QPalette::Midlight, QColor(52, 52, 58));
    palette.setColor(QPalette::Mid, QColor(40, 40, 45));
    palette.setColor(QPalette::Dark, QColor(20, 20, 23));
    palette.setColor(QPalette::Shadow, Qt::black);
    // Disabled text is drawn etched with the light shade, which reads as a glow on dark.
    palette.setColor(QPalette::Disabled, QPalette::Light, Qt::transparent);
    return palette;
}

namespace {
std::optional<QPalette>& rememberedDesktopPalette() {
    static std::optional<QPalette> palette;
    return palette;
}
} // namespace

QPalette desktopPalette() {
    return rememberedDesktopPalette().value_or(QPalette());
}

void rememberDesktopPalette(const QPalette& palette) {
    // Only the first: a second call would take our own dark palette for the desktop's.
    if (!rememberedDesktopPalette())
        rememberedDesktopPalette() = palette;
}

void applyDarkScheme() {
    // Taken before the dark palette replaces it: the tray icon falls back on it.
    rememberDesktopPalette(QApplication::palette());
    QApplication::setStyle(new InterfaceStyle);
    QApplication::setPalette(darkSchemePalette());
    // Menus, tooltips, alerts and dialogs in the views' face; the views set their own sizes.
    QApplication::setFont(InterfaceFonts::text(13));
    QToolTip::setPalette(darkSchemePalette());
    QToolTip::setFont(InterfaceFonts::text(12));
}

} // namespace ploverkit
