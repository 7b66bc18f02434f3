/*
 * Truncates a seconds count to a whole 64-bit value, then splits it into hours, minutes and
 * seconds, each padded to two digits.
 */
#include "Ploverkit/interface/output/FormatDuration.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace ploverkit {

QString formatDuration(double seconds) {
    std::int64_t whole = 0;
    if (std::isfinite(seconds) && seconds > 0) {
        // Beyond a 64-bit count the largest one stands in.
        constexpr double kLargest = 9.2e18;
        whole = seconds >= kLargest ? std::numeric_limits<std::int64_t>::max()
                                    : static_cast<std::int64_t>(std::trunc(seconds));
    }
    // For example, 3725.9 truncates to 3725, which gives 1 hour, 2 minutes and 5 seconds:
    // "01:02:05".
    const std::int64_t hours = whole / 3600;
    const int minutes = static_cast<int>((whole / 60) % 60);
    const int rest = static_cast<int>(whole % 60);
    return QStringLiteral("%1:%2:%3")
        .arg(hours, 2, 10, QLatin1Char('0'))
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(rest, 2, 10, QLatin1Char('0'));
}

} // namespace ploverkit
