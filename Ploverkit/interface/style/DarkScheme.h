#pragma once

#include <QPalette>

namespace ploverkit {

// The dark colour scheme the window asks for: Qt's own controls (menus, tooltips, list
// views, scroll bars) in the palette's colours.
QPalette darkSchemePalette();

// Gives the whole application the dark scheme: the Fusion style, which follows the palette
// in every control, and the dark palette, so popups, menus, alerts and tooltips that are
// windows of their own are dark too.
void applyDarkScheme();

// The palette the desktop gave before the dark scheme replaced it (its colour scheme), or
// Qt's default when the dark scheme was never applied.
QPalette desktopPalette();
void rememberDesktopPalette(const QPalette& palette);

} // namespace ploverkit
