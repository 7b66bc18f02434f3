#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <optional>

namespace ploverkit {

// The panel's colour in `grab`, a picture of the tray icon's place: the mean of its four
// corner pixels, which the icon's rounded frame never covers. None for an empty picture.
std::optional<QColor> panelColorIn(const QImage& grab);

// The colour of the panel that holds the tray icon at `iconGeometry` (global), as the
// screen shows it; none where the screen can't be read (no icon place yet, or a platform
// that keeps its pixels to itself).
std::optional<QColor> panelColorAround(const QRect& iconGeometry);

// The desktop colour scheme's window colour, for when the panel can't be seen.
QColor desktopSchemeWindowColor();

} // namespace ploverkit
