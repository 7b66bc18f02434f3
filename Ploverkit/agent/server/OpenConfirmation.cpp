/*
 * Builds the open prompt's message, informative text and button titles from a confirmation. It
 * names the client when one is given and non-empty, and adds the script's name and command when
 * there is a script.
 */
#include "Ploverkit/agent/server/OpenConfirmation.h"

#include "Ploverkit/projects/IsolatedText.h"

namespace ploverkit {

using namespace Qt::StringLiterals;

OpenPromptTexts openPromptTexts(const OpenConfirmation& confirmation) {
    OpenPromptTexts texts;
    // Each text from outside is isolated, so that none can reorder the question around it.
    const QString quotedName = u"“"_s + isolatedText(confirmation.projectName) + u"”?"_s;
    // An empty client name falls back to the generic "an agent" wording.
    if (confirmation.client && !confirmation.client->isEmpty())
        texts.message =
            u"Allow "_s + isolatedText(*confirmation.client) + u" to open "_s + quotedName;
    else
        texts.message = u"Allow an agent to open "_s + quotedName;

    const QString allowance =
        u"Once open, agents can run, stop, and type into scripts in this project."_s;
    // The folder comes first, in its own paragraph, ahead of the optional script sentence and the
    // fixed allowance.
    texts.informativeText = isolatedText(confirmation.folderURL) + u"\n\n"_s;
    if (confirmation.script)
        texts.informativeText += u"It wants to run “"_s + isolatedText(confirmation.script->name) +
                                 u"” ("_s + isolatedText(confirmation.script->command) + u"). "_s;
    texts.informativeText += allowance;

    // The open button's title shows whether a script will also run.
    texts.openButtonTitle = confirmation.script ? u"Open and Run"_s : u"Open"_s;
    texts.declineButtonTitle = u"Don’t Open"_s;
    return texts;
}

} // namespace ploverkit
