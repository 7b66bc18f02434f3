#pragma once

#include <QIcon>

namespace ploverkit {

// The tray icon: a square frame with a bar across its lower part and a play triangle above
// the bar, painted once in code at 18 × 18 points (and at twice that for dense screens).
const QIcon& menuBarIcon();

} // namespace ploverkit
