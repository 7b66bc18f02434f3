#pragma once

#include <QFont>

namespace ploverkit {

// The faces of the window, asked of fontconfig by family so that a machine with only the
// installed fonts never shows boxes. Sizes are device-independent pixels.
struct InterfaceFonts {
    // The platform's text styles, in pixels.
    static constexpr double kCaption = 10.0;
    static constexpr double kCallout = 12.0;
    static constexpr double kTitle = 17.0;
    // The terminal's monospaced face.
    static constexpr double kTerminal = 12.5;

    static QFont text(double pixels, QFont::Weight weight = QFont::Normal);
    static QFont monospaced(double pixels, QFont::Weight weight = QFont::Normal);
};

} // namespace ploverkit
