#pragma once

#include <QPalette>

namespace ploverkit {

// The dark colour scheme the window asks for: Qt's own controls (menus, tooltips, list
// views, scroll bars) in the palette's colours.
QPalette darkSchemePalette();

} // namespace ploverkit
