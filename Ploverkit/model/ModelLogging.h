#pragma once

#include <QLoggingCategory>

namespace ploverkit {

// "ploverkit.model": the application model and the preferences file. Turned on with
// QT_LOGGING_RULES="ploverkit.model.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcModel)

} // namespace ploverkit
