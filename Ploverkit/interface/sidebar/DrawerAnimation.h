#pragma once

#include <functional>

namespace ploverkit {

inline constexpr int kDrawerAnimationMs = 160;

// Runs a change of view state so that the drawer's list grows or shrinks to its new height
// with an ease-in-out animation of 0.16 s instead of jumping. Views laid out while
// `change` runs see isInsideDrawerAnimation() hold.
void withDrawerAnimation(const std::function<void()>& change);
bool isInsideDrawerAnimation();

} // namespace ploverkit
