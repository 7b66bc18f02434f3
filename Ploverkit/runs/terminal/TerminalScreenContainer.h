#pragma once

#include <QSizeF>

namespace ploverkit {

// What every terminal host shares: the last non-empty size any host was given, in
// points. A new terminal screen starts at this size, so a new run gets the columns and
// rows of the pane it will be shown in. Main thread only.
class TerminalScreenContainer {
public:
    static constexpr QSizeF kInitialSize{720.0, 420.0};

    static QSizeF lastSize();
    // Remembers `size` when both sides are greater than zero; anything else (a collapsed
    // pane, a side that is not a number) is ignored. Returns whether it was taken.
    static bool setLastSize(QSizeF size);
    // Back to the size at start, for tests.
    static void resetLastSize();
};

} // namespace ploverkit
