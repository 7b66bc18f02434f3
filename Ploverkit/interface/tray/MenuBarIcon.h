#pragma once

#include <QColor>
#include <QIcon>

namespace ploverkit {

// The tray icon: a square frame with a bar across its lower part and a play triangle above
// the bar, painted in code at 18 × 18 points (and at twice that for dense screens) in
// `ink`. Only its coverage identifies it; the ink is chosen to suit the panel.
QIcon menuBarIcon(const QColor& ink);

// The ink that reads on a panel of `background`: white on a dark one, near-black on a
// light one.
QColor menuBarInkFor(const QColor& background);

} // namespace ploverkit
