/*
 * Holds one process-wide atomic flag that test programs set and start-up reads.
 */
#include "Ploverkit/model/TestHost.h"

#include <atomic>

namespace ploverkit {

namespace {
std::atomic<bool> testHost{false};
}

void markAsTestHost() {
    testHost = true;
}

bool isTestHost() {
    return testHost;
}

} // namespace ploverkit
