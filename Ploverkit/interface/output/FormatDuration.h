#pragma once

#include <QString>

namespace ploverkit {

// Hours, minutes and seconds as "%02d:%02d:%02d", hours never wrapped (100:00:00 after
// 100 hours). Whole seconds, truncated; zero, negative and non-finite values give
// "00:00:00".
QString formatDuration(double seconds);

} // namespace ploverkit
