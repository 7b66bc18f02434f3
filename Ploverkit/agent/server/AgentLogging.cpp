#include "Ploverkit/agent/server/AgentLogging.h"

namespace ploverkit {

Q_LOGGING_CATEGORY(lcAgent, "ploverkit.agent")

} // namespace ploverkit
