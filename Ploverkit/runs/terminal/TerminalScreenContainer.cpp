/*
 * Stores, in one file-local variable, the size that TerminalScreenContainer's static accessors
 * read and write; it starts at kInitialSize and resetLastSize returns it there.
 */
#include "Ploverkit/runs/terminal/TerminalScreenContainer.h"

#include <cmath>

namespace ploverkit {

namespace {
QSizeF lastContainerSize = TerminalScreenContainer::kInitialSize;
}

QSizeF TerminalScreenContainer::lastSize() {
    return lastContainerSize;
}

bool TerminalScreenContainer::setLastSize(QSizeF size) {
    if (!(std::isfinite(size.width()) && std::isfinite(size.height()) && size.width() > 0.0 &&
          size.height() > 0.0))
        return false;
    lastContainerSize = size;
    return true;
}

void TerminalScreenContainer::resetLastSize() {
    lastContainerSize = kInitialSize;
}

} // namespace ploverkit
