#include "Ploverkit/model/ModelLogging.h"

namespace ploverkit {

// Warnings by default; debug lines only when a rule turns them on.
Q_LOGGING_CATEGORY(lcModel, "ploverkit.model", QtWarningMsg)

} // namespace ploverkit
