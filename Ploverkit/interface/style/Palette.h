#pragma once

#include <QColor>

namespace ploverkit {

// The colours every view shares (dark scheme only), each built once on first use.
struct Palette {
    static const QColor& windowBackground();
    static const QColor& sidebarBackground();
    static const QColor& outputBackground();
    static const QColor& headerHighlight();
    static const QColor& hairline();
    static const QColor& accentBlue();
    static const QColor& accentAmber();
    static const QColor& textPrimary();
    static const QColor& textSecondary();
    static const QColor& textTertiary();
};

// The platform's dark-scheme status colours, which the palette leaves out.
struct SystemColors {
    static const QColor& orange();
    static const QColor& red();
    static const QColor& green();
};

// `color` at `opacity` (0...1) of its own alpha.
QColor withOpacity(QColor color, double opacity);

// `from` and `to` mixed: 0 gives `from`, 1 gives `to`.
QColor mixColors(const QColor& from, const QColor& to, double amount);

} // namespace ploverkit
