#include "Ploverkit/agent/server/AgentLogging.h"

namespace ploverkit {

// Warnings by default; debug lines only when a rule turns them on.
Q_LOGGING_CATEGORY(lcAgent, "ploverkit.agent", QtWarningMsg)

} // namespace ploverkit
