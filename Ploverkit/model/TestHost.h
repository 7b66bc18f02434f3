#pragma once

namespace ploverkit {

// Test programs mark themselves so that the application's start-up does not start the
// agent server or the updater inside them. The shipped application never sets it.
void markAsTestHost();
bool isTestHost();

} // namespace ploverkit
