#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace ploverkit {

// "Show in File Manager": the title of the menu items that reveal a project folder.
QString revealInFileManagerTitle();

// Shows `folder` in the desktop's file manager.
void revealInFileManager(const QString& folder);

// The terminals tried in order: the desktop's chosen one, then common ones.
const QStringList& terminalEmulatorCandidates();

// The full path of the first terminal of `candidates` found on PATH, or none.
std::optional<QString>
findTerminalEmulator(const QStringList& candidates = terminalEmulatorCandidates());

// Starts the system's terminal in `folder` (its working directory; no shell line, so no
// folder name can change what runs), not waiting for it. Does nothing, and returns false,
// when there is no terminal or it could not start.
bool openInTerminal(const QString& folder);

} // namespace ploverkit
