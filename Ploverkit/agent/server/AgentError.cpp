/*
 * Builds the messages for refused agent requests. Each factory sets the error's kind and whatever
 * it names: the subject, and for unknownScript also the project and its script names. message()
 * then switches on the kind to compose the sentence returned to the agent. Kinds without a subject
 * keep subject_ empty, and their text names nothing.
 */
#include "Ploverkit/agent/server/AgentError.h"

#include "Ploverkit/agent/wire/AgentErrorText.h"

#include <utility>

namespace ploverkit {

using namespace Qt::StringLiterals;

AgentError AgentError::openDeclined(QString projectName) {
    AgentError error(Kind::openDeclined);
    error.subject_ = std::move(projectName);
    return error;
}

// The optional path is moved in as it is, so an absent path stays absent; message() uses that to
// choose between "no project open" and "no package.json above this folder".
AgentError AgentError::noProject(std::optional<QString> path) {
    AgentError error(Kind::noProject);
    error.subject_ = std::move(path);
    return error;
}

AgentError AgentError::notOpen(QString folderPath) {
    AgentError error(Kind::notOpen);
    error.subject_ = std::move(folderPath);
    return error;
}

// `available` is the project's script list, joined into the message. When it is empty, the message
// says the project has no scripts at all instead of listing none.
AgentError AgentError::unknownScript(QString name, QString project, QStringList available) {
    AgentError error(Kind::unknownScript);
    error.subject_ = std::move(name);
    error.project_ = std::move(project);
    error.available_ = std::move(available);
    return error;
}

AgentError AgentError::notRunning(QString name) {
    AgentError error(Kind::notRunning);
    error.subject_ = std::move(name);
    return error;
}

AgentError AgentError::unknownKey(QString key) {
    AgentError error(Kind::unknownKey);
    error.subject_ = std::move(key);
    return error;
}

// These kinds carry no subject. Because equality compares every field, two errors of one of these
// kinds are always equal.
AgentError AgentError::notAllowed() {
    return AgentError(Kind::notAllowed);
}
AgentError AgentError::missingScript() {
    return AgentError(Kind::missingScript);
}
AgentError AgentError::nothingToType() {
    return AgentError(Kind::nothingToType);
}
AgentError AgentError::unusableFolderPath(QString path) {
    AgentError error(Kind::unusableFolderPath);
    error.subject_ = std::move(path);
    return error;
}
AgentError AgentError::folderPathTooLong() {
    return AgentError(Kind::folderPathTooLong);
}

std::string AgentError::message() const {
    // An absent subject reads as an empty string, so the kinds without one can share this line
    // without a check.
    const QString subject = subject_.value_or(QString());
    QString text;
    switch (kind_) {
    case Kind::openDeclined:
        text = u"The user chose not to open “"_s + subject + u"” in Ploverkit."_s;
        break;
    case Kind::noProject:
        // The engaged state of subject_, not whether its text is empty, picks the sentence;
        // noProject(QString()) still takes the package.json branch.
        if (!subject_)
            text = u"No project is open in Ploverkit. Give the project’s folder."_s;
        else
            text = u"There’s no package.json in "_s + subject + u" or any folder above it."_s;
        break;
    case Kind::notOpen:
        text = subject + u" isn’t open in Ploverkit. Running one of its scripts asks to open it."_s;
        break;
    case Kind::unknownScript:
        // For example, unknownScript("build", "app", {"test", "lint"}) gives: app has no script
        // named “build”. Its scripts are: test, lint.
        text = project_ + u" has no script named “"_s + subject + u"”"_s;
        if (available_.isEmpty())
            text += u", and no scripts at all."_s;
        else
            text += u". Its scripts are: "_s + available_.join(u", "_s) + u"."_s;
        break;
    case Kind::notRunning:
        text = u"“"_s + subject + u"” isn’t running."_s;
        break;
    case Kind::unknownKey:
        // Returns straight away, because unknownKeyMessage already builds the finished std::string
        // from the key as the agent sent it.
        return unknownKeyMessage(subject.toStdString());
    case Kind::notAllowed:
        text = u"The user has turned off agent control in Ploverkit. Ask them to turn on Allow "
               u"Agent Control in the Ploverkit menu, or to run the script themselves."_s;
        break;
    case Kind::missingScript:
        text = u"Give the name of a script in package.json."_s;
        break;
    case Kind::nothingToType:
        text = u"Give some text or keys to type."_s;
        break;
    case Kind::unusableFolderPath:
        text = u"Ploverkit can’t use the folder “"_s + subject +
               u"”: its path holds a character no folder’s path can hold."_s;
        break;
    case Kind::folderPathTooLong:
        text = u"Ploverkit can’t use that folder: its path is longer than the system allows "
               u"(4,095 bytes)."_s;
        break;
    }
    return text.toStdString();
}

} // namespace ploverkit
