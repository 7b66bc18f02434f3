/*
 * Builds the texts that are copied to connect an agent: the executable path, that path
 * shell-quoted, the Claude Code and Codex commands that register it as an MCP server with an
 * optional socket variable, and the MCP settings.
 */
#include "Ploverkit/interface/menus/AgentSetupTexts.h"

#include "Ploverkit/agent/mcp/AgentMCPServer.h"
#include "Ploverkit/agent/wire/ProductInfo.h"

namespace ploverkit {

QString AgentSetupTexts::runningCommandLinePath() {
    return QString::fromStdString(runningExecutablePath());
}

QString AgentSetupTexts::shellQuoted(const QString& path) {
    QString quoted = path;
    // Example: it's becomes 'it'\''s', which a POSIX shell reads back as the one word it's.
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

std::optional<QString> AgentSetupTexts::chosenSocketPath() {
    if (const auto socket = chosenAgentSocketPath())
        return QString::fromStdString(*socket);
    return std::nullopt;
}

namespace {

// " <option> 'PLOVERKIT_AGENT_SOCKET=…'", or nothing for the default socket.
QString socketOption(const QString& option, const std::optional<QString>& socketPath) {
    if (!socketPath)
        return {};
    // Example: option -e and socket /tmp/s give " -e 'PLOVERKIT_AGENT_SOCKET=/tmp/s'", the whole
    // assignment quoted as one word.
    return u' ' + option + u' ' +
           AgentSetupTexts::shellQuoted(QStringLiteral("PLOVERKIT_AGENT_SOCKET=") + *socketPath);
}

} // namespace

QString AgentSetupTexts::claudeCommand(const QString& path,
                                       const std::optional<QString>& socketPath) {
    // Example with no socket and path /opt/p: claude mcp add --scope user ploverkit -- '/opt/p'
    // mcp.
    return QStringLiteral("claude mcp add --scope user ploverkit") +
           socketOption(QStringLiteral("-e"), socketPath) + QStringLiteral(" -- ") +
           shellQuoted(path) + QStringLiteral(" mcp");
}

QString AgentSetupTexts::codexCommand(const QString& path,
                                      const std::optional<QString>& socketPath) {
    return QStringLiteral("codex mcp add ploverkit") +
           socketOption(QStringLiteral("--env"), socketPath) + QStringLiteral(" -- ") +
           shellQuoted(path) + QStringLiteral(" mcp");
}

QString AgentSetupTexts::mcpSettings() {
    return QString::fromStdString(mcpServerSettings());
}

} // namespace ploverkit
