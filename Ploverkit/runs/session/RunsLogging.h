#pragma once

#include <QLoggingCategory>

namespace ploverkit {

// "ploverkit.runs": script runs and the project terminal: starts, ends. Turned on with
// QT_LOGGING_RULES="ploverkit.runs.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcRuns)

} // namespace ploverkit
