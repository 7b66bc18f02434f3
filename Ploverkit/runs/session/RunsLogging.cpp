#include "Ploverkit/runs/session/RunsLogging.h"

namespace ploverkit {

Q_LOGGING_CATEGORY(lcRuns, "ploverkit.runs")

} // namespace ploverkit
