#include "Ploverkit/projects/ProjectsLogging.h"

namespace ploverkit {

Q_LOGGING_CATEGORY(lcProjects, "ploverkit.projects")

} // namespace ploverkit
