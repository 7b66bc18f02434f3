/*
 * Applies each size at once when the last one was applied at least kInterval ago; otherwise a
 * single-shot timer is armed for the rest of the interval. Requests arriving while it runs only
 * overwrite pending_, so the timer applies the latest size.
 */
#include "Ploverkit/runs/session/TerminalSizeThrottle.h"

namespace ploverkit {

TerminalSizeThrottle::TerminalSizeThrottle(Apply apply, QObject* parent)
    : QObject(parent)
    , apply_(std::move(apply)) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &TerminalSizeThrottle::applyPending);
}

void TerminalSizeThrottle::request(int columns, int rows) {
    pending_ = std::make_pair(columns, rows);
    if (timer_.isActive())
        return;
    const auto interval = static_cast<qint64>(kInterval.count());
    if (!sinceApplied_.isValid() || sinceApplied_.elapsed() >= interval) {
        applyPending();
        return;
    }
    // Example: a size applied 20 ms ago with the 50 ms interval arms the timer for 30 ms.
    timer_.start(static_cast<int>(interval - sinceApplied_.elapsed()));
}

void TerminalSizeThrottle::applyPending() {
    if (!pending_)
        return;
    const auto [columns, rows] = *std::exchange(pending_, std::nullopt);
    sinceApplied_.start();
    if (apply_)
        apply_(columns, rows);
}

} // namespace ploverkit
