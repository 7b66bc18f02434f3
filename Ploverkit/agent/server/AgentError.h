#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <string>

namespace ploverkit {

// Why the controller refused or could not finish an agent's request. Its message becomes
// the `error` text of the answer.
class AgentError {
public:
    enum class Kind {
        openDeclined,
        noProject,
        notOpen,
        unknownScript,
        notRunning,
        unknownKey,
        notAllowed,
        missingScript,
        nothingToType,
        unusableFolderPath,
        folderPathTooLong,
    };

    static AgentError openDeclined(QString projectName);
    // Without a path: nothing was named and no project is in front.
    static AgentError noProject(std::optional<QString> path = std::nullopt);
    static AgentError notOpen(QString folderPath);
    static AgentError unknownScript(QString name, QString project, QStringList available);
    static AgentError notRunning(QString name);
    // `key` exactly as the agent sent it.
    static AgentError unknownKey(QString key);
    static AgentError notAllowed();
    static AgentError missingScript();
    static AgentError nothingToType();
    // A project path that holds a NUL byte: the system would take it cut short, as another
    // folder.
    static AgentError unusableFolderPath(QString path);
    // A project path longer than the system takes; too long to repeat in the answer.
    static AgentError folderPathTooLong();

    Kind kind() const { return kind_; }
    std::string message() const;

    friend bool operator==(const AgentError&, const AgentError&) = default;

private:
    explicit AgentError(Kind kind)
        : kind_(kind) {}

    Kind kind_;
    // The script, project, folder or key the message names.
    std::optional<QString> subject_;
    QString project_;
    QStringList available_;
};

} // namespace ploverkit
