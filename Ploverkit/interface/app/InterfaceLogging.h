#pragma once

#include <QLoggingCategory>

namespace ploverkit {

// "ploverkit.interface": the windows and the application delegate. Turned on with
// QT_LOGGING_RULES="ploverkit.interface.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcInterface)

} // namespace ploverkit
