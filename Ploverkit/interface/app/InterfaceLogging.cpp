#include "Ploverkit/interface/app/InterfaceLogging.h"

namespace ploverkit {

// Warnings by default; debug lines only when a rule turns them on.
Q_LOGGING_CATEGORY(lcInterface, "ploverkit.interface", QtWarningMsg)

} // namespace ploverkit
