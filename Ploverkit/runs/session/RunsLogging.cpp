#include "Ploverkit/runs/session/RunsLogging.h"

namespace ploverkit {

// Warnings by default; debug lines only when a rule turns them on.
Q_LOGGING_CATEGORY(lcRuns, "ploverkit.runs", QtWarningMsg)

} // namespace ploverkit
