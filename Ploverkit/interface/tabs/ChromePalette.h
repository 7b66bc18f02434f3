#pragma once

#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace ploverkit {

// The dark scheme's colours the header, the tabs and the tray monitor draw with. Same names
// as the window's shared palette, so the two can become one.
struct ChromePalette {
    static QColor windowBackground() { return QColor::fromRgbF(0.035f, 0.035f, 0.043f); }
    static QColor headerHighlight() { return QColor::fromRgbF(0.088f, 0.088f, 0.102f); }
    static QColor hairline() { return white(0.08); }
    static QColor accentBlue() { return QColor::fromRgbF(0.1f, 0.41f, 1.0f); }
    static QColor accentAmber() { return QColor::fromRgbF(1.0f, 0.67f, 0.16f); }
    static QColor textPrimary() { return white(0.92); }
    static QColor textSecondary() { return white(0.68); }
    static QColor textTertiary() { return white(0.48); }

    // The platform's dark-scheme status colours.
    static QColor systemOrange() { return QColor(0xFF, 0x9F, 0x0A); }
    static QColor systemRed() { return QColor(0xFF, 0x45, 0x3A); }
    static QColor systemGreen() { return QColor(0x30, 0xD1, 0x58); }

    static QColor white(double opacity) { return QColor::fromRgbF(1, 1, 1, float(opacity)); }
    static QColor withOpacity(QColor color, double opacity) {
        color.setAlphaF(float(color.alphaF() * opacity));
        return color;
    }
};

// Sets a size in device-independent pixels; a fractional one (11.5) through points, which
// take fractions.
inline void setPixelSizeF(QFont& font, double pixels) {
    if (pixels == std::floor(pixels)) {
        font.setPixelSize(int(pixels));
        return;
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    font.setPointSizeF(pixels * 72.0 / dpi);
}

// The interface faces, asked of fontconfig by family; sizes in device-independent pixels.
inline QFont chromeFont(double pixels, QFont::Weight weight = QFont::Normal) {
    QFont font(QStringLiteral("Inter"));
    font.setFamilies({QStringLiteral("Inter"), QStringLiteral("Cantarell"),
                      QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans")});
    setPixelSizeF(font, pixels);
    font.setWeight(weight);
    return font;
}

inline QFont chromeMonospacedFont(double pixels, QFont::Weight weight = QFont::Normal) {
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    setPixelSizeF(font, pixels);
    font.setWeight(weight);
    return font;
}

} // namespace ploverkit
