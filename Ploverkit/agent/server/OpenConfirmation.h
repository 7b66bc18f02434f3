#pragma once

#include "Ploverkit/projects/ProjectScript.h"

#include <QString>
#include <optional>

namespace ploverkit {

// What the question before an agent opens a project shows.
struct OpenConfirmation {
    // The folder to open.
    QString folderURL;
    // The last component of the loaded project's folder.
    QString projectName;
    // The script the agent wants to run once the project is open; none for a plain open.
    std::optional<ProjectScript> script;
    // The agent's name, as its request gave it.
    std::optional<QString> client;

    friend bool operator==(const OpenConfirmation&, const OpenConfirmation&) = default;
};

// The question's texts, to be shown as they are (as plain text: they carry outside names).
struct OpenPromptTexts {
    QString message;
    QString informativeText;
    // The first button: the only answer that opens the folder.
    QString openButtonTitle;
    QString declineButtonTitle;

    friend bool operator==(const OpenPromptTexts&, const OpenPromptTexts&) = default;
};

OpenPromptTexts openPromptTexts(const OpenConfirmation& confirmation);

} // namespace ploverkit
