#pragma once

#include <QString>
#include <optional>

namespace ploverkit {

// Reduce Motion on this desktop: Qt's general UI effects are off. The window then shows and
// hides the sidebar at once instead of sliding it.
bool isReduceMotionOn();

// What the desktop's own settings say about animations, read from its files under
// `configHome` (XDG_CONFIG_HOME): GTK's "gtk-enable-animations" and KDE's
// "AnimationDurationFactor". Empty when they say nothing.
std::optional<bool> desktopAnimationsFromFiles(const QString& configHome);

// At launch: Qt's generic platform themes report no UI effects at all, which means "not
// known" rather than "off", so the effects follow the desktop's own setting instead: its
// files, then GNOME's "enable-animations" (asked of gsettings without waiting for it);
// animations stay on when nothing says otherwise.
void followDesktopAnimationSetting();

} // namespace ploverkit
