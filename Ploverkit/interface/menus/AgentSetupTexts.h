#pragma once

#include <QString>
#include <optional>

namespace ploverkit {

// The texts that "Connect an Agent" copies, built around the command-line path p.
struct AgentSetupTexts {
    // p: the running executable, or the installed one when the system cannot tell.
    static QString runningCommandLinePath();

    // p quoted as one word for a POSIX shell: in single quotes, each single quote inside
    // written as '\''.
    static QString shellQuoted(const QString& path);

    // The socket this copy listens on when it is not the default one; the copied commands
    // and settings pass it on to the agent's server.
    static std::optional<QString> chosenSocketPath();

    // With a chosen socket, each command sets PLOVERKIT_AGENT_SOCKET for the server with
    // the agent's own option (Claude Code's -e, Codex's --env).
    static QString claudeCommand(const QString& path,
                                 const std::optional<QString>& socketPath = std::nullopt);
    static QString codexCommand(const QString& path,
                                const std::optional<QString>& socketPath = std::nullopt);
    static QString mcpSettings();
};

} // namespace ploverkit
