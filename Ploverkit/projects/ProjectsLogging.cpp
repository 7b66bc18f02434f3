#include "Ploverkit/projects/ProjectsLogging.h"

namespace ploverkit {

// Warnings by default; debug lines only when a rule turns them on.
Q_LOGGING_CATEGORY(lcProjects, "ploverkit.projects", QtWarningMsg)

} // namespace ploverkit
