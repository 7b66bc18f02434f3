#include "Ploverkit/interface/menus/AgentSetupTexts.h"

#include "Ploverkit/agent/mcp/AgentMCPServer.h"
#include "Ploverkit/agent/wire/ProductInfo.h"

namespace ploverkit {

QString AgentSetupTexts::runningCommandLinePath() {
    return QString::fromStdString(runningExecutablePath());
}

QString AgentSetupTexts::shellQuoted(const QString& path) {
    QString quoted = path;
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

QString AgentSetupTexts::claudeCommand(const QString& path) {
    return QStringLiteral("claude mcp add --scope user ploverkit -- ") + shellQuoted(path) +
           QStringLiteral(" mcp");
}

QString AgentSetupTexts::codexCommand(const QString& path) {
    return QStringLiteral("codex mcp add ploverkit -- ") + shellQuoted(path) +
           QStringLiteral(" mcp");
}

QString AgentSetupTexts::mcpSettings() {
    return QString::fromStdString(mcpServerSettings());
}

} // namespace ploverkit
