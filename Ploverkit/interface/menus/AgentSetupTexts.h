#pragma once

#include <QString>

namespace ploverkit {

// The texts that "Connect an Agent" copies, built around the command-line path p.
struct AgentSetupTexts {
    // p: the running executable, or the installed one when the system cannot tell.
    static QString runningCommandLinePath();

    // p quoted as one word for a POSIX shell: in single quotes, each single quote inside
    // written as '\''.
    static QString shellQuoted(const QString& path);

    static QString claudeCommand(const QString& path);
    static QString codexCommand(const QString& path);
    static QString mcpSettings();
};

} // namespace ploverkit
