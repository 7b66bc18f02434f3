/*
 * Maps denied to "denied" and every other permission value to "allowed".
 */
#include "Ploverkit/model/AgentPermission.h"

namespace ploverkit {

QString rawValue(AgentPermission permission) {
    return permission == AgentPermission::denied ? QStringLiteral("denied")
                                                 : QStringLiteral("allowed");
}

} // namespace ploverkit
