#pragma once

#include <QByteArray>
#include <QLatin1StringView>
#include <QRegularExpression>
#include <QString>
#include <optional>

namespace ploverkit {

// The section of instructions for coding agents that the application keeps in a project's
// AGENTS.md, between a begin marker that carries the section's version and an end marker.
// These are the text rules; AgentsFile.h reads and writes the file.

inline constexpr int agentsSectionVersion = 2;

// "<!-- ploverkit:begin version=2 -->".
const QString& agentsSectionBeginMarker();

// Finds a begin marker of any version, with free spacing; group 1 holds the version digits
// when a version is written. Case-sensitive.
const QRegularExpression& agentsSectionPattern();

// Searched as plain, case-sensitive text.
inline constexpr QLatin1StringView agentsSectionEndMarker{"<!-- ploverkit:end -->"};

// The whole section, begin marker through end marker, lines joined by line feeds and no
// line feed after the end marker. `commandLinePath` is the executable the agent is told to
// run: the one running now, as "Connect an Agent" names it.
QByteArray agentsSectionText(const QString& commandLinePath);

// The state of a folder's AGENTS.md.
enum class AgentsSectionStatus {
    noFile,   // There is no AGENTS.md.
    missing,  // The file holds no section, or it cannot be read.
    current,  // The section is this version or newer, or has no end marker.
    outdated, // The section is older and can be replaced.
};

// The status of a file's text (valid UTF-8): missing, current or outdated.
AgentsSectionStatus agentsSectionStatusOfText(const QByteArray& text);

// The new content of a file whose content is `text` (empty for a file that does not exist
// yet) once the section is added or updated, or no value when the file stays as it is (its
// section is current, or has no end marker). `text` must be valid UTF-8; everything outside
// the replaced section stays byte for byte.
std::optional<QByteArray> agentsFileContentWithSection(const QByteArray& text,
                                                       const QByteArray& sectionText);

} // namespace ploverkit
