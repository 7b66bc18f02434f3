#include "Ploverkit/model/ModelLogging.h"

namespace ploverkit {

Q_LOGGING_CATEGORY(lcModel, "ploverkit.model")

} // namespace ploverkit
