/*
 * Builds the unknown-key sentence by joining knownKeyNames(), in their given order, with ", "
 * after the quoted rejected name.
 */
#include "Ploverkit/agent/wire/AgentErrorText.h"

#include "Ploverkit/agent/wire/AgentWireTypes.h"

namespace ploverkit {

std::string unknownKeyMessage(std::string_view keyName) {
    std::string known;
    for (const auto& name : knownKeyNames()) {
        if (!known.empty())
            known += ", ";
        known += name;
    }
    return "Ploverkit doesn’t know the key “" + std::string(keyName) + "”. It knows " + known + ".";
}

} // namespace ploverkit
