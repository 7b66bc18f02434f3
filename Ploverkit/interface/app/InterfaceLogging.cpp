#include "Ploverkit/interface/app/InterfaceLogging.h"

namespace ploverkit {

Q_LOGGING_CATEGORY(lcInterface, "ploverkit.interface")

} // namespace ploverkit
