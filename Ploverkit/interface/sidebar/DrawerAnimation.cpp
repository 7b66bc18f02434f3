#include "Ploverkit/interface/sidebar/DrawerAnimation.h"

namespace ploverkit {

namespace {
// Views live on the main thread only, so one depth counter serves.
int animationDepth = 0;
} // namespace

void withDrawerAnimation(const std::function<void()>& change) {
    struct Scope {
        Scope() { ++animationDepth; }
        ~Scope() { --animationDepth; }
    } scope;
    change();
}

bool isInsideDrawerAnimation() {
    return animationDepth > 0;
}

} // namespace ploverkit
