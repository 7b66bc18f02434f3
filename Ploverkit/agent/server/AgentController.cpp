/*
 * Takes agents' requests on the main thread. When a request gives a project path, it first finds
 * that project on a background queue, then plans the request, checks permission and performs it.
 * Every path ends in at most one call to the responder. The lookup result reaches plan through
 * plannedLookup_, which is set only while plan runs. Opening a folder is confirmed through the
 * confirmOpening hook, once per folder. Requests for the same folder join one SharedAnswer listed
 * in pendingOpenPrompts_, each as a numbered waiter that drops out when its client hangs up.
 */
#include "Ploverkit/agent/server/AgentController.h"

#include "Ploverkit/agent/server/AgentLogging.h"
#include "Ploverkit/model/AppModel.h"
#include "Ploverkit/model/QtFolderPaths.h"
#include "Ploverkit/model/StartError.h"
#include "Ploverkit/projects/ProjectLoadError.h"
#include "Ploverkit/runs/session/MainQueue.h"
#include "Ploverkit/runs/session/SerialWorkQueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <algorithm>
#include <utility>

namespace ploverkit {

AgentFailure::AgentFailure(const AgentError& error)
    : message(error.message()) {}
AgentFailure::AgentFailure(const ProjectLoadError& error)
    : message(error.description().toStdString()) {}
AgentFailure::AgentFailure(const StartError& error)
    : message(error.message().toStdString()) {}

QString projectNameOf(const QString& folder) {
    return folderName(folder);
}

namespace {

AgentResponse failingReply(const AgentFailure& failure) {
    AgentResponse response;
    response.ok = false;
    response.error = failure.message;
    return response;
}

// Status, output and wait never change anything, so they need no permission.
bool needsPermission(AgentRequest::Command command) {
    using Command = AgentRequest::Command;
    return command != Command::status && command != Command::output && command != Command::wait;
}

} // namespace

AgentController::AgentController(AppModel& model, QObject* parent)
    : QObject(parent)
    , homeFolder(homeFolderPath())
    , model_(model)
    , folderLookups_(std::make_unique<SerialWorkQueue>())
    , packageReads_(std::make_unique<SerialWorkQueue>()) {}

AgentController::~AgentController() = default;

void AgentController::handle(const AgentRequest& request, AgentResponder respond) {
    PLOVERKIT_ASSERT_MAIN_THREAD();
    qCDebug(lcAgent) << "Request" << QByteArrayView(agentCommandWord(request.command));
    if (request.project && !request.project->empty()) {
        lookUpProjectThenHandle(request, std::move(respond), 0);
        return;
    }
    handleWithLookup(request, std::move(respond), nullptr);
}

void AgentController::lookUpProjectThenHandle(AgentRequest request, AgentResponder respond,
                                              int attempt) {
    // The open workspaces are read here, on the main thread. The worker gets only copies of their
    // paths, the request and the home folder.
    auto [open, folders] = openFolders();
    folderLookups_->post([self = QPointer(this), request = std::move(request),
                          respond = std::move(respond), open = std::move(open),
                          folders = std::move(folders), home = QFile::encodeName(homeFolder),
                          attempt]() mutable {
        // Does the disk walk on folderLookups_. Its result goes back to the main queue together
        // with the snapshot it was made against.
        auto match = matchProjectPath(*request.project, home.toStdString(), folders);
        postToMainQueue([self, request = std::move(request), respond = std::move(respond),
                         open = std::move(open), match = std::move(match), attempt]() mutable {
            if (!self)
                return;
            // A project opened or closed meanwhile may change the answer: look again. A
            // model that never holds still is looked up here at last.
            if (!self->isStillOpen(open)) {
                // Attempts 0, 1 and 2 each run a lookup, so at most three walks run before the
                // request is planned without one.
                if (attempt < 2)
                    self->lookUpProjectThenHandle(std::move(request), std::move(respond),
                                                  attempt + 1);
                else
                    self->handleWithLookup(request, std::move(respond), nullptr);
                return;
            }
            // The lookup lives in this lambda's frame and is handed to handleWithLookup by pointer
            // for the length of that call only.
            const ProjectLookup lookup{*request.project, std::move(open), std::move(match)};
            self->handleWithLookup(request, std::move(respond), &lookup);
        });
    });
}

AgentController::OpenFolders AgentController::openFolders() const {
    OpenFolders open;
    for (const auto& workspace : model_.workspaces()) {
        open.workspaces.push_back(workspace);
        open.paths.push_back(QFile::encodeName(workspace->folderURL()).toStdString());
    }
    return open;
}

bool AgentController::isStillOpen(const std::vector<std::weak_ptr<ProjectWorkspace>>& open) const {
    const auto& workspaces = model_.workspaces();
    if (static_cast<std::size_t>(workspaces.size()) != open.size())
        return false;
    for (std::size_t i = 0; i < open.size(); ++i) {
        if (open[i].lock() != workspaces[static_cast<qsizetype>(i)])
            return false;
    }
    return true;
}

void AgentController::handleWithLookup(const AgentRequest& request, AgentResponder respond,
                                       const ProjectLookup* lookup) {
    auto peer = respond.peer();
    // One answer per request, however the operation ends.
    auto answer =
        [respond = std::make_shared<AgentResponder>(std::move(respond))](AgentResponse response) {
            if (!*respond)
                return;
            // exchange leaves an empty responder behind, so a later call finds it empty and does
            // nothing.
            auto once = std::exchange(*respond, AgentResponder());
            once(std::move(response));
        };

    auto action = [&] {
        // Planning reads the lookup; it is this call's alone, whatever planning does.
        struct PlannedLookup {
            // slot binds to plannedLookup_ itself, because the assignment yields that member. The
            // destructor clears it when plan returns or throws, so a pointer to the caller's
            // lookup never outlives this call.
            const ProjectLookup*& slot;
            ~PlannedLookup() { slot = nullptr; }
        } const planned{plannedLookup_ = lookup};
        return plan(request);
    }();
    if (!action) {
        answer(failingReply(action.error()));
        return;
    }
    // Only an operation is checked. A plan that answers at once is returned without the permission
    // check, whatever the command.
    if (std::holds_alternative<Operation>(*action) && needsPermission(request.command)) {
        if (auto permitted = checkPermission(); !permitted) {
            answer(failingReply(permitted.error()));
            return;
        }
    }
    perform(
        std::move(*action), request,
        [answer](AgentResult<AgentResponse> result) {
            answer(result ? std::move(*result) : failingReply(result.error()));
        },
        std::move(peer));
}

AgentRequestHandler AgentController::handler() {
    // Through the QPointer, a request that arrives after the controller is gone is dropped without
    // calling respond.
    return [self = QPointer<AgentController>(this)](const AgentRequest& request,
                                                    AgentResponder respond) {
        if (self)
            self->handle(request, std::move(respond));
    };
}

AgentResult<void> AgentController::checkPermission() const {
    // Only an explicit denial blocks. Any other permission value lets the request through.
    if (model_.agentPermission() == AgentPermission::denied)
        return unexpected(AgentFailure(AgentError::notAllowed()));
    return {};
}

// -- The open question ------------------------------------------------------------------

// The answer of one question, shared by every request that asked for its folder.
struct AgentController::SharedAnswer {
    struct Waiter {
        // Numbers each waiter, so leaveOpenPrompt can remove exactly the one whose client hung up.
        std::uint64_t id;
        std::function<void(bool)> done;
    };
    QUuid promptID;
    // Set once, either by finish or when the last waiter leaves. Once it is set, later answers and
    // leaves do nothing.
    std::optional<bool> answer;
    std::vector<Waiter> waiting;
    std::uint64_t nextWaiter = 0;
    // What the hook gave back: present brings the question into sight again, and withdraw takes it
    // down.
    ShownQuestion shown;

    std::uint64_t add(std::function<void(bool)> done) {
        const std::uint64_t id = nextWaiter++;
        waiting.push_back({id, std::move(done)});
        return id;
    }
};

namespace {

// Calls the answer once; a question dropped without an answer counts as declined.
class AnswerOnce {
public:
    explicit AnswerOnce(std::function<void(bool)> answer)
        : answer_(std::move(answer)) {}
    // If the hook drops its callback without calling it, destroying the last copy answers false.
    ~AnswerOnce() { give(false); }
    AnswerOnce(const AnswerOnce&) = delete;
    AnswerOnce& operator=(const AnswerOnce&) = delete;

    void give(bool agreed) {
        if (auto answer = std::exchange(answer_, nullptr))
            answer(agreed);
    }

private:
    std::function<void(bool)> answer_;
};

} // namespace

void AgentController::confirmOpen(const OpenConfirmation& confirmation,
                                  std::function<void(bool)> done, std::shared_ptr<AgentPeer> peer) {
    // Nobody would see what the answer opens or runs.
    if (peer && peer->hasHungUp()) {
        done(false);
        return;
    }
    QPointer<AgentController> self(this);
    // Registers the waiter to leave when its client hangs up. Nothing is registered without a peer
    // or once the question is answered.
    auto leaveWhenHungUp = [self, &peer](const std::shared_ptr<SharedAnswer>& task,
                                         std::uint64_t waiter) {
        if (peer && !task->answer)
            peer->whenHungUp([self, task, waiter] {
                if (self)
                    self->leaveOpenPrompt(task, waiter);
            });
    };

    // At most one prompt exists per folder, since a new one is added only when no prompt matches.
    for (const auto& prompt : pendingOpenPrompts_) {
        if (isSameFolder(prompt.folder, confirmation.folderURL)) {
            const auto task = prompt.task;
            leaveWhenHungUp(task, task->add(std::move(done)));
            // Asked again: the question comes back into sight for this request too.
            if (task->shown.present && !task->answer)
                task->shown.present();
            return;
        }
    }

    const QUuid id = QUuid::createUuid();
    auto task = std::make_shared<SharedAnswer>();
    task->promptID = id;
    const std::uint64_t waiter = task->add(std::move(done));
    pendingOpenPrompts_.append({id, confirmation.folderURL, task});

    // Does nothing once the question is answered, whether by the user or because every waiter
    // left.
    auto finish = [self, id, task](bool agreed) {
        if (task->answer)
            return;
        task->answer = agreed;
        task->shown = {};
        if (!self)
            return; // the requests that waited go unanswered with their controller
        // The prompt is removed before the waiters run, so their callbacks no longer find it
        // listed.
        self->removeOpenPrompt(id);
        for (auto& waiting : std::exchange(task->waiting, {}))
            waiting.done(agreed);
    };
    if (!confirmOpening) {
        // Without a hook, every request for this folder gets no at once, and the prompt is removed
        // again.
        finish(false);
        return;
    }
    // Every copy of the callback shares one AnswerOnce, so finish runs at most once, and with
    // false if the callback is dropped unanswered.
    auto once = std::make_shared<AnswerOnce>(std::move(finish));
    auto shown = confirmOpening(confirmation, [once](bool agreed) { once->give(agreed); });
    // The hook may answer before it returns. The waiters are then already answered, so shown is
    // not kept and no hang-up watch is set.
    if (task->answer)
        return;
    task->shown = std::move(shown);
    leaveWhenHungUp(task, waiter);
}

void AgentController::leaveOpenPrompt(const std::shared_ptr<SharedAnswer>& task,
                                      std::uint64_t waiter) {
    // Already answered: the waiters were called at that point, so nothing is left to do.
    if (task->answer)
        return;
    const auto found = std::find_if(task->waiting.begin(), task->waiting.end(),
                                    [waiter](const auto& waiting) { return waiting.id == waiter; });
    if (found == task->waiting.end())
        return;
    auto done = std::move(found->done);
    task->waiting.erase(found);
    // The last waiter leaving declines the whole question. The answer is set first, so a callback
    // fired by the withdrawal finds the question closed.
    if (task->waiting.empty()) {
        task->answer = false;
        removeOpenPrompt(task->promptID);
        // shown is cleared before withdraw runs, so the question cannot be withdrawn twice.
        if (auto withdraw = std::exchange(task->shown, {}).withdraw)
            withdraw();
    }
    done(false);
}

void AgentController::removeOpenPrompt(const QUuid& id) {
    pendingOpenPrompts_.removeIf([&](const PendingOpenPrompt& prompt) { return prompt.id == id; });
}

QList<QString> AgentController::pendingOpenPromptFolders() const {
    QList<QString> folders;
    for (const auto& prompt : pendingOpenPrompts_)
        folders.append(prompt.folder);
    return folders;
}

std::size_t AgentController::requestsWaitingOnOpenPrompts() const {
    std::size_t count = 0;
    for (const auto& prompt : pendingOpenPrompts_)
        count += prompt.task->waiting.size();
    return count;
}

} // namespace ploverkit
