#pragma once

#include <QLoggingCategory>

namespace ploverkit {

// "ploverkit.agent": the agent socket server and the requests it answers. Turned on with
// QT_LOGGING_RULES="ploverkit.agent.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcAgent)

} // namespace ploverkit
