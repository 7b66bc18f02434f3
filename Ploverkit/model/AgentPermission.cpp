#include "Ploverkit/model/AgentPermission.h"

namespace ploverkit {

QString rawValue(AgentPermission permission) {
    return permission == AgentPermission::denied ? QStringLiteral("denied")
                                                 : QStringLiteral("allowed");
}

std::optional<AgentPermission> agentPermissionFromRawValue(QStringView text) {
    if (text == u"allowed")
        return AgentPermission::allowed;
    if (text == u"denied")
        return AgentPermission::denied;
    return std::nullopt;
}

} // namespace ploverkit
