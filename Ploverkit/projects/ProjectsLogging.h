#pragma once

#include <QLoggingCategory>

namespace ploverkit {

// "ploverkit.projects": package.json reading, folder watching and the tool search. Turned on with
// QT_LOGGING_RULES="ploverkit.projects.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcProjects)

} // namespace ploverkit
