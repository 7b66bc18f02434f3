#pragma once

#include "Ploverkit/model/AgentsSection.h"

#include <QString>
#include <optional>

namespace ploverkit {

// The largest AGENTS.md the application reads.
inline constexpr qint64 agentsFileSizeLimit = 8 * 1024 * 1024;

// The state of AGENTS.md directly in `folderPath`, read through a link. Never fails: a file
// that cannot be read (not a regular file after links, too large, not valid UTF-8,
// unreadable) is `missing`.
AgentsSectionStatus agentsSectionStatus(const QString& folderPath);

// Adds the section to AGENTS.md in `folderPath`, or replaces an outdated one, creating the
// file when there is none. Only a regular AGENTS.md directly in the folder is written: a
// symbolic link is refused, wherever it points. The file is replaced atomically and keeps its
// mode. Nothing is written when the section is current, and nothing is changed on failure.
// Returns the reason in one sentence when the file cannot be read (including a file that
// isn't valid UTF-8), is a link or no regular file, or cannot be written.
std::optional<QString> writeAgentsSection(const QString& folderPath,
                                          const QString& commandLinePath);

// The banner text for a failure of writeAgentsSection.
QString agentsUpdateFailureMessage(const QString& reason);

} // namespace ploverkit
