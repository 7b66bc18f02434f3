#pragma once

#include "Ploverkit/agent/server/AgentError.h"
#include "Ploverkit/agent/server/AgentSocketServer.h"
#include "Ploverkit/agent/server/OpenConfirmation.h"
#include "Ploverkit/agent/wire/AgentWireTypes.h"
#include "Ploverkit/base/Expected.h"
#include "Ploverkit/base/ProjectFolderSearch.h"
#include "Ploverkit/base/ShownQuestion.h"
#include "Ploverkit/projects/PackageProject.h"
#include "Ploverkit/projects/ProjectScript.h"
#include "Ploverkit/projects/RunStatus.h"
#include "Ploverkit/projects/WorkspacePackages.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ploverkit {

class AppModel;
class ProjectLoadError;
class ProjectWorkspace;
class ScriptRunSession;
class SerialWorkQueue;
class StartError;
struct PackageScripts;

// Why a request failed: one sentence for the agent.
struct AgentFailure {
    std::string message;

    AgentFailure(const AgentError& error);
    AgentFailure(const ProjectLoadError& error);
    AgentFailure(const StartError& error);
};

template <typename T> using AgentResult = Expected<T, AgentFailure>;

// Carries out agents' requests on the application model, on the main thread: finds the
// project and script a request names, checks the user's agent permission, asks the user
// before opening a project, and runs, restarts, stops, waits on and types into runs. Every
// request gets exactly one answer; a failure becomes an answer with `ok` false and its
// message. Waits never block the main thread: they poll on timers and hold the run and its
// workspace until they end, whatever happens to the project meanwhile.
class AgentController final : public QObject {
    Q_OBJECT

public:
    // A question on the screen, as the hook that shows it gives it back; a request that
    // joins it brings it into sight again.
    using ShownQuestion = ploverkit::ShownQuestion;
    // The question before an agent opens a folder: the hook shows it and calls `answer` once
    // on the main thread, true to open. An answer that is never given counts as no.
    using ConfirmOpening =
        std::function<ShownQuestion(const OpenConfirmation&, std::function<void(bool)> answer)>;

    // The work planning hands on.
    struct OpenOperation {
        QString folder;
        PackageProject project;
    };
    struct RunOperation {
        QString folder;
        // Exactly one of the two: the open workspace, or the project loaded from a folder
        // that is not open.
        std::shared_ptr<ProjectWorkspace> open;
        std::optional<PackageProject> project;
        ProjectScript script;
        bool restarting = false;
    };
    struct RunTarget {
        std::shared_ptr<ProjectWorkspace> workspace;
        ProjectScript script;
        std::shared_ptr<ScriptRunSession> session;
    };
    struct StopOperation : RunTarget {};
    struct WaitOperation : RunTarget {};
    struct InputOperation : RunTarget {
        QByteArray data;
    };
    using Operation =
        std::variant<OpenOperation, RunOperation, StopOperation, WaitOperation, InputOperation>;
    // Answer at once, or carry an operation out.
    using Action = std::variant<AgentResponse, Operation>;

    // A request's project path looked up on the disk, against the projects that were open
    // when the lookup began.
    struct ProjectLookup {
        std::string path;
        std::vector<std::weak_ptr<ProjectWorkspace>> open;
        Expected<ProjectPathMatch, ProjectPathProblem> match;
    };

    // A project a request names: its workspace when it is open, and its folder.
    struct ResolvedProject {
        std::shared_ptr<ProjectWorkspace> workspace;
        QString folder;
    };

    struct WaitOutcome {
        std::optional<AgentRun::WaitResult> result;
        double seconds = 0;
    };

    static constexpr std::chrono::milliseconds kDefaultPollInterval{200};
    static constexpr std::chrono::seconds kStopGrace{5};
    static constexpr std::chrono::seconds kForcedStopGrace{2};
    // How long a wait for a pattern that has run out of time still waits for the project's
    // package.json files to be read, so that the output shown by then is searched before the
    // answer says the pattern didn't show.
    static constexpr std::chrono::seconds kPackageReadBound{2};

    explicit AgentController(AppModel& model, QObject* parent = nullptr);
    ~AgentController() override;

    AppModel& model() const { return model_; }

    // Time between the polls of waits.
    std::chrono::milliseconds pollInterval = kDefaultPollInterval;
    // Reads the scripts of a project folder's package.json files (its own first), whose
    // announcements a wait for a pattern looks past. Called off the main thread.
    std::function<std::vector<PackageScripts>(const std::string& folder)> readPackages =
        readWorkspacePackages;
    // Set by the interface; without it every open is declined.
    ConfirmOpening confirmOpening;
    // The folder that ends a walk up for package.json.
    QString homeFolder;

    // Answers `request` through `respond`, now or later. Main thread. A request that names
    // a project path has it looked up on a thread of its own first: the walk up the folders
    // touches the disk, and the main thread never waits for the disk on an agent's behalf.
    void handle(const AgentRequest& request, AgentResponder respond);
    // A handler for the socket server that calls handle() while this controller lives.
    AgentRequestHandler handler();

    // -- Planning -----------------------------------------------------------------------

    AgentResult<Action> plan(const AgentRequest& request) const;
    AgentResult<void> checkPermission() const;
    AgentResult<ResolvedProject> resolveProject(const std::optional<std::string>& project) const;
    // Looks `path` up now, on this thread, against the open projects.
    ProjectLookup lookUpProject(const std::string& path) const;
    std::shared_ptr<ProjectWorkspace> workspaceForFolder(const QString& folder) const;
    static AgentResult<ProjectScript>
    resolveScript(const QString& name, const QList<ProjectScript>& scripts,
                  const std::map<QString, std::shared_ptr<ScriptRunSession>>& runs,
                  const QString& projectName);
    static AgentResult<ProjectScript>
    findScript(const QString& name, const ProjectWorkspace& workspace, bool includeRuns);

    // -- Replies ------------------------------------------------------------------------

    AgentResult<AgentResponse> makeStatusReply(const AgentRequest& request) const;
    AgentResult<AgentResponse> makeOutputReply(const AgentRequest& request) const;
    AgentProject snapshotWorkspace(const ProjectWorkspace& workspace) const;
    static AgentScript snapshotScript(const ProjectScript& script,
                                      const ProjectWorkspace& workspace);
    static AgentProject snapshotClosedProject(const PackageProject& project);
    static AgentRun makeRunRecord(const ProjectWorkspace& workspace, const QString& scriptName,
                                  const ScriptRunSession* session, std::int64_t lineCount,
                                  std::optional<AgentRun::WaitResult> waitResult = std::nullopt,
                                  std::optional<double> waitedSeconds = std::nullopt);
    // The wire word of a status and the exit code that goes with it.
    static std::string statusWord(RunStatus status);
    static std::optional<std::int32_t> exitCodeOf(RunStatus status);

    // -- Operations (each calls `done` once, on the main thread) ------------------------

    // `peer` is the request's client: a request whose client has gone opens nothing.
    void perform(Action action, const AgentRequest& request,
                 std::function<void(AgentResult<AgentResponse>)> done,
                 std::shared_ptr<AgentPeer> peer = nullptr);
    // Stops the run and waits up to 5 s for it to end, forces it, and waits up to 2 s more.
    void stopAndWait(std::shared_ptr<ScriptRunSession> session, std::function<void()> done);
    // Polls until the run ends, waits for input, prints a match of the request's `until`
    // after `outputOffset`, or the wait is over. `keepAlive` is held until then. When the
    // request's client (`peer`) hangs up, the wait ends at once with no result: nobody would
    // read the answer, and its connection is given back.
    void waitForRun(std::shared_ptr<ScriptRunSession> session,
                    std::shared_ptr<ProjectWorkspace> keepAlive, const AgentRequest& request,
                    std::int64_t outputOffset, double defaultWaitSeconds,
                    std::function<void(WaitOutcome)> done,
                    std::shared_ptr<AgentPeer> peer = nullptr);

    // -- The open question ----------------------------------------------------------------

    // Asks once per folder: a request for a folder whose question is up shares its answer.
    // A request whose client hangs up meanwhile is declined at once; when no request waits
    // any more, the question is withdrawn as declined.
    void confirmOpen(const OpenConfirmation& confirmation, std::function<void(bool)> done,
                     std::shared_ptr<AgentPeer> peer = nullptr);
    void removeOpenPrompt(const QUuid& id);
    // The folders whose question is up, in the order they were asked.
    QList<QString> pendingOpenPromptFolders() const;
    // How many requests wait on the questions that are up.
    std::size_t requestsWaitingOnOpenPrompts() const;

private:
    struct SharedAnswer;
    struct PendingOpenPrompt {
        QUuid id;
        QString folder;
        std::shared_ptr<SharedAnswer> task;
    };
    struct WaitState;
    struct StopState;

    // Looks the request's project up off the main thread, then answers it on the main thread.
    void lookUpProjectThenHandle(AgentRequest request, AgentResponder respond, int attempt);
    void handleWithLookup(const AgentRequest& request, AgentResponder respond,
                          const ProjectLookup* lookup);
    // The open projects in tab order, and their folders as the system names them.
    struct OpenFolders {
        std::vector<std::weak_ptr<ProjectWorkspace>> workspaces;
        std::vector<std::string> paths;
    };
    OpenFolders openFolders() const;
    // Whether the projects open now are those a lookup began with.
    bool isStillOpen(const std::vector<std::weak_ptr<ProjectWorkspace>>& open) const;

    AgentResult<Action> planRunOrRestart(const AgentRequest& request) const;
    AgentResult<Action> planStopOrWait(const AgentRequest& request) const;
    AgentResult<Action> planInput(const AgentRequest& request) const;
    AgentResult<RunTarget> findRunTarget(const AgentRequest& request) const;

    void performOpen(OpenOperation operation, const AgentRequest& request,
                     std::function<void(AgentResult<AgentResponse>)> done,
                     std::shared_ptr<AgentPeer> peer);
    void performRun(RunOperation operation, const AgentRequest& request,
                    std::function<void(AgentResult<AgentResponse>)> done,
                    std::shared_ptr<AgentPeer> peer);
    void runInWorkspace(std::shared_ptr<ProjectWorkspace> workspace, QString scriptName,
                        const AgentRequest& request,
                        std::function<void(AgentResult<AgentResponse>)> done,
                        std::shared_ptr<AgentPeer> peer);
    void startAndWait(std::shared_ptr<ProjectWorkspace> workspace, QString scriptName,
                      std::optional<std::string> note, const AgentRequest& request,
                      std::function<void(AgentResult<AgentResponse>)> done,
                      std::shared_ptr<AgentPeer> peer);
    void replyAfterWait(std::shared_ptr<ProjectWorkspace> workspace, const QString& scriptName,
                        std::shared_ptr<ScriptRunSession> session, const AgentRequest& request,
                        std::int64_t outputOffset, double defaultWaitSeconds,
                        std::optional<std::string> note,
                        std::function<void(AgentResult<AgentResponse>)> done,
                        std::shared_ptr<AgentPeer> peer);
    // The open workspace of `folder` after the user agreed to open it.
    void openAfterAsking(const QString& folder, const PackageProject& project,
                         std::optional<ProjectScript> script, const AgentRequest& request,
                         std::shared_ptr<AgentPeer> peer,
                         std::function<void(AgentResult<std::shared_ptr<ProjectWorkspace>>)> done);
    AgentResult<std::shared_ptr<ProjectWorkspace>> openFolder(const QString& folder);

    // A waiting request's client hung up: decline it, and withdraw a question nobody waits
    // for any more.
    void leaveOpenPrompt(const std::shared_ptr<SharedAnswer>& task, std::uint64_t waiter);
    void pollWait(const std::shared_ptr<WaitState>& state);
    void pollStop(const std::shared_ptr<StopState>& state);

    AppModel& model_;
    QList<PendingOpenPrompt> pendingOpenPrompts_;
    // The lookup of the request being planned, while it is planned.
    const ProjectLookup* plannedLookup_ = nullptr;
    // Last, so that they go first: a lookup or read that is under way is waited for, the
    // rest dropped. The package.json files that waits for a pattern read have a queue of
    // their own, so that a large workspace never holds up finding a request's project.
    std::unique_ptr<SerialWorkQueue> folderLookups_;
    std::unique_ptr<SerialWorkQueue> packageReads_;
};

// The last component of a folder path: the name a project goes by.
QString projectNameOf(const QString& folder);

} // namespace ploverkit
