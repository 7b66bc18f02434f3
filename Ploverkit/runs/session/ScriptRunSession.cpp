#include "Ploverkit/runs/session/ScriptRunSession.h"

#include "Ploverkit/projects/ExecutableFile.h"
#include "Ploverkit/projects/ScriptRunArguments.h"
#include "Ploverkit/projects/ToolResolver.h"
#include "Ploverkit/runs/process/PKManagedProcess.h"
#include "Ploverkit/runs/process/RunOutputChannel.h"
#include "Ploverkit/runs/session/MainQueue.h"
#include "Ploverkit/runs/session/OutputDrainScheduler.h"
#include "Ploverkit/runs/session/RunsLogging.h"

#include <QTimer>
#include <algorithm>
#include <array>
#include <pwd.h>
#include <signal.h>
#include <span>
#include <unistd.h>
#include <utility>
#include <vector>

namespace ploverkit {

namespace {

constexpr std::size_t kReadChunkSize = 65'536;
// A program that writes in dribbles (a byte at a time, say) would cost a hand-off to the
// main thread per write. A run of tiny reads switches the reader to gathering: it then lets
// the next bytes gather for a moment after each read, so thousands of tiny writes a second
// cost one hand-off a millisecond. Bulk output has tiny reads too, but seldom many in a
// row; and a read of half the terminal's buffer (4 KiB a read at most) means output
// streams again, where waiting would only slow it down: gathering ends.
constexpr std::ptrdiff_t kDribbleReadBytes = 64;
constexpr int kDribbleReadsToGather = 8;
constexpr std::ptrdiff_t kStreamingReadBytes = 2048;
constexpr std::chrono::microseconds kDribbleGathering{1000};
// After the grace, the output already in the terminal may still be read for this long.
constexpr std::chrono::milliseconds kFinalReadAllowance{1000};
// The exit waiter gives up on the reader after this; the main thread then closes it.
constexpr std::chrono::milliseconds kReaderFinishBound{5000};
// How long a stopped run's end waits for the processes it started: they are killed at
// the stop's last step, a few seconds after it began, and end at once unless the system
// holds them (a process in uninterruptible sleep); after the kill they get this long.
constexpr std::chrono::seconds kEndingBound{30};
constexpr std::chrono::milliseconds kAfterKillBound{2000};

constexpr std::string_view kClearScreen = "\x1b[H\x1b[2J";
constexpr std::string_view kHideCursor = "\x1b[?25l";

PKManagedProcess::Environment toProcessEnvironment(const ScriptRunSession::Environment& env) {
    PKManagedProcess::Environment result;
    result.reserve(static_cast<std::size_t>(env.size()));
    for (auto it = env.constBegin(); it != env.constEnd(); ++it)
        result.emplace_back(it.key().toStdString(), it.value().toStdString());
    return result;
}

std::uint16_t terminalDimension(int cells) {
    return static_cast<std::uint16_t>(std::clamp(cells, 1, 65'535));
}

} // namespace

std::shared_ptr<ScriptRunSession> ScriptRunSession::create(ProjectScript script,
                                                           PackageManager manager) {
    QString id = script.name;
    return std::make_shared<ScriptRunSession>(PrivateTag{}, Kind::script, std::move(id),
                                              std::move(script), manager);
}

std::shared_ptr<ScriptRunSession> ScriptRunSession::createTerminal(PackageManager manager) {
    return std::make_shared<ScriptRunSession>(
        PrivateTag{}, Kind::shell, kTerminalId,
        ProjectScript{QStringLiteral("Terminal"), QStringLiteral("zsh")}, manager);
}

ScriptRunSession::ScriptRunSession(PrivateTag, Kind kind, QString id, ProjectScript script,
                                   PackageManager manager)
    : id_(std::move(id))
    , kind_(kind)
    , script_(std::move(script))
    , manager_(manager)
    , promptDetector_([this](std::uint64_t generation, bool looksLikePrompt) {
        applyPromptResult(generation, looksLikePrompt);
    }) {
    connectScreen();
}

ScriptRunSession::~ScriptRunSession() {
    // No signal goes to the child: it runs on and is reaped by its process object.
    finishReader();
}

pid_t ScriptRunSession::processIdentifier() const {
    return process_ ? process_->processIdentifier() : -1;
}

void ScriptRunSession::connectScreen() {
    const QPointer<ScriptRunSession> session(this);
    screen_.onInput = [session](const QByteArray& bytes) {
        if (session)
            session->sendInput(bytes);
    };
    screen_.onResize = [session](int columns, int rows) {
        if (session)
            session->sizeThrottle_.request(columns, rows);
    };
}

void ScriptRunSession::feedMessage(const QString& text) {
    QString terminalText = text;
    terminalText.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    screen_.feed(terminalText.toUtf8());
}

void ScriptRunSession::setStatus(RunStatus status) {
    status_ = status;
}

void ScriptRunSession::setWaitingForInput(bool waiting) {
    isWaitingForInput_ = waiting;
}

void ScriptRunSession::setRunningCommand(bool running) {
    isRunningCommand_ = running;
}

bool ScriptRunSession::processRuns() const {
    return process_ && process_->isRunning();
}

void ScriptRunSession::noteInputSent() {
    if (isWaitingForInput_)
        setWaitingForInput(false);
    ++promptGeneration_;
    promptDetector_.beginGeneration(promptGeneration_);
}

// MARK: Starting

void ScriptRunSession::startRun(const ResolvedTool& tool, const QString& projectFolder) {
    PLOVERKIT_ASSERT_MAIN_THREAD();
    Environment environment = tool.environment;
    environment.remove(QStringLiteral("NO_COLOR"));
    environment.insert(QStringLiteral("FORCE_COLOR"), QStringLiteral("1"));
    environment.insert(QStringLiteral("CLICOLOR"), QStringLiteral("1"));
    environment.insert(QStringLiteral("CLICOLOR_FORCE"), QStringLiteral("1"));

    const QString managerName = rawValue(manager_);
    const QStringList arguments = scriptRunArguments(script_.name);
    // The echo shows the command as it is given, "--" included where the name needs it.
    feedMessage(QStringLiteral("$ ") + managerName + u' ' + arguments.join(u' ') +
                QLatin1Char('\n'));
    launchProcess(tool.executableURL, arguments, environment, projectFolder, managerName);
}

void ScriptRunSession::launchProcess(const QString& executable, const QStringList& arguments,
                                     const Environment& environment, const QString& workingFolder,
                                     const QString& launchLabel) {
    if (status_.isActive())
        return;
    // The previous run's reader has finished by now; make sure of it before starting anew.
    finishReader();

    stopRequested_ = false;
    processOutputLog_.reset();
    noteInputSent();
    startedAt_ = QDateTime::currentDateTime();
    endedAt_.reset();
    isRunningCommand_ = false;
    commandStartedAt_.reset();
    setStatus(RunStatus::starting());
    Q_EMIT changed();

    promptDetector_.discardUndecodedBytes();

    Environment childEnvironment = environment;
    childEnvironment.insert(QStringLiteral("PWD"), workingFolder);
    childEnvironment.insert(QStringLiteral("TERM"), QStringLiteral("xterm-256color"));
    childEnvironment.insert(QStringLiteral("COLORTERM"), QStringLiteral("truecolor"));

    std::vector<std::string> processArguments;
    processArguments.reserve(static_cast<std::size_t>(arguments.size()));
    for (const QString& argument : arguments)
        processArguments.push_back(argument.toStdString());

    auto process = std::make_shared<PKManagedProcess>(
        executable.toStdString(), std::move(processArguments),
        toProcessEnvironment(childEnvironment), workingFolder.toStdString());
    process->setUsesControllingTerminal(kind_ == Kind::shell);
    process->setTerminalColumns(terminalDimension(screen_.columns()));
    process->setTerminalRows(terminalDimension(screen_.rows()));
    process_ = process;
    outputChannel_ = std::make_shared<RunOutputChannel>(kBackPressureLimit);
    installTerminationHandler();

    if (const std::optional<ProcessError> error = process->start()) {
        process_.reset();
        outputChannel_.reset();
        endedAt_ = QDateTime::currentDateTime();
        setStatus(RunStatus::failed(-1));
        feedMessage(QStringLiteral("Ploverkit couldn’t start ") + launchLabel +
                    QStringLiteral(": ") + QString::fromStdString(error->description) +
                    QLatin1Char('\n'));
        Q_EMIT changed();
        return;
    }

    qCDebug(lcRuns) << "Started" << launchLabel << "as process" << process->processIdentifier();
    startReading();
    setStatus(RunStatus::running());
    if (kind_ == Kind::shell)
        startForegroundTimer();
    Q_EMIT changed();
}

// MARK: Output

void ScriptRunSession::startReading() {
    reader_ = std::thread(readOutputLoop, process_, outputChannel_, QPointer(this));
}

void ScriptRunSession::readOutputLoop(std::shared_ptr<PKManagedProcess> process,
                                      std::shared_ptr<RunOutputChannel> channel,
                                      QPointer<ScriptRunSession> session) {
    const std::weak_ptr<RunOutputChannel> weakChannel = channel;
    const auto scheduleDrain = [&session, &weakChannel] {
        OutputDrainScheduler::shared().requestDrain(session, weakChannel);
    };
    std::vector<char> buffer(kReadChunkSize);
    int tinyReadsInARow = 0;
    bool gathering = false;
    for (;;) {
        const std::ptrdiff_t count = process->readOutput(std::span(buffer));
        if (count <= 0)
            break;
        if (!channel->append(std::string_view(buffer.data(), static_cast<std::size_t>(count)),
                             scheduleDrain))
            break;
        tinyReadsInARow = count < kDribbleReadBytes ? tinyReadsInARow + 1 : 0;
        if (count >= kStreamingReadBytes)
            gathering = false;
        else if (tinyReadsInARow >= kDribbleReadsToGather)
            gathering = true;
        if (gathering)
            std::this_thread::sleep_for(kDribbleGathering);
    }
    channel->markReaderFinished();
}

bool ScriptRunSession::drainOutputSlice(RunOutputChannel& channel, std::size_t maxBytes) {
    // A drain for an earlier run's channel has nothing left to do.
    if (&channel != outputChannel_.get())
        return false;
    const bool more = channel.takePendingSlice(maxBytes, outputSlice_);
    if (!outputSlice_.empty())
        showOutput(outputSlice_, true);
    return more;
}

void ScriptRunSession::drainPendingOutput(bool forPromptDetection) {
    if (!outputChannel_)
        return;
    const std::string bytes = outputChannel_->takePending();
    if (!bytes.empty())
        showOutput(bytes, forPromptDetection);
}

void ScriptRunSession::showOutput(std::string_view bytes, bool forPromptDetection) {
    processOutputLog_.append(bytes);
    screen_.feed(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (forPromptDetection)
        promptDetector_.appendOutput(bytes);
    Q_EMIT outputAppended();
}

void ScriptRunSession::finishReader() {
    if (outputChannel_)
        outputChannel_->close();
    if (process_)
        process_->stopOutputReading();
    if (reader_.joinable())
        reader_.join();
}

// MARK: Exit

void ScriptRunSession::installTerminationHandler() {
    const std::shared_ptr<RunOutputChannel> channel = outputChannel_;
    const QPointer<ScriptRunSession> session(this);
    process_->setTerminationHandler([channel, session](PKManagedProcess& ended) {
        // A run being stopped ends once every process it started has ended, so that it is
        // said to be stopped only then. The last step of the stop kills them all.
        const auto waitForTheRunsProcesses = [&ended] {
            if (ended.isEnding())
                ended.waitForAllProcessesToEnd(std::chrono::steady_clock::now() + kEndingBound,
                                               kAfterKillBound);
        };
        waitForTheRunsProcesses();
        // The rest of the output is still in the terminal: let the reader take it up to the
        // end of the output. Should a descendant keep the terminal open, the end would not
        // come, so after a grace the reader takes only what is there and stops.
        if (!channel->waitForReaderFinished(kFinalOutputGrace)) {
            ended.stopOutputReading();
            channel->limitReading(kFinalReadAllowance);
            channel->waitForReaderFinished(kReaderFinishBound);
        }
        // A forced stop may have come meanwhile.
        waitForTheRunsProcesses();
        const std::weak_ptr<PKManagedProcess> weakProcess = ended.weak_from_this();
        postToMainQueue([session, weakProcess] {
            ScriptRunSession* const target = session.data();
            if (!target)
                return;
            const std::shared_ptr<PKManagedProcess> process = weakProcess.lock();
            if (process && process.get() == target->process_.get())
                target->handleTermination();
        });
    });
}

void ScriptRunSession::handleTermination() {
    const std::shared_ptr<PKManagedProcess> process = process_;
    // What the reader still took after the exit is shown, but not examined for prompts:
    // the run has ended.
    finishReader();
    drainPendingOutput(false);
    screen_.feed(QByteArrayView(kHideCursor.data(), static_cast<qsizetype>(kHideCursor.size())));
    stopForegroundTimer();
    process_.reset();
    outputChannel_.reset();
    noteInputSent();
    endedAt_ = QDateTime::currentDateTime();
    const int exitStatus = process->terminationStatus();
    qCDebug(lcRuns) << "Process" << process->processIdentifier() << "ended with status"
                    << exitStatus;
    if (stopRequested_)
        setStatus(RunStatus::stopped());
    else if (exitStatus != 0)
        setStatus(RunStatus::failed(exitStatus));
    else
        setStatus(RunStatus::succeeded());
    Q_EMIT changed();
}

// MARK: Input

std::optional<QString> ScriptRunSession::sendInput(const QByteArray& bytes) {
    PLOVERKIT_ASSERT_MAIN_THREAD();
    if (!processRuns() || bytes.isEmpty())
        return std::nullopt;
    if (const std::optional<ProcessError> error =
            process_->sendInput(std::string_view(bytes.constData(), std::size_t(bytes.size())))) {
        const QString message = QStringLiteral("Ploverkit couldn’t send input: ") +
                                QString::fromStdString(error->description);
        feedMessage(message + QLatin1Char('\n'));
        return message;
    }
    const bool wasWaiting = isWaitingForInput_;
    noteInputSent();
    if (wasWaiting)
        Q_EMIT changed();
    return std::nullopt;
}

void ScriptRunSession::applyPromptResult(std::uint64_t generation, bool looksLikePrompt) {
    bool didChange = false;
    if (generation == promptGeneration_ && looksLikePrompt != isWaitingForInput_) {
        setWaitingForInput(looksLikePrompt);
        didChange = true;
    }
    if (kind_ == Kind::shell)
        didChange = refreshForegroundStateWithoutNotice() || didChange;
    if (didChange)
        Q_EMIT changed();
}

// MARK: Stopping

void ScriptRunSession::scheduleGroupSignal(std::chrono::milliseconds delay, int signal) {
    // Holds the process, not the session: the signal is sent at its time even when the
    // session is gone, and reaches the group's members that outlived the first.
    postToMainQueueAfter(static_cast<int>(delay.count()),
                         [process = process_, signal] { process->signalProcessGroup(signal); });
}

void ScriptRunSession::scheduleFinalKill(std::chrono::milliseconds delay) {
    // Like the signals before it, and it reaches every process of the run, whatever
    // process group it moved to.
    postToMainQueueAfter(static_cast<int>(delay.count()),
                         [process = process_] { process->killAllProcesses(); });
}

void ScriptRunSession::stopRun() {
    PLOVERKIT_ASSERT_MAIN_THREAD();
    if (kind_ == Kind::shell) {
        if (isRunningCommand_)
            sendInput(QByteArray(1, kInterruptByte));
        return;
    }
    if (!processRuns())
        return;
    stopRequested_ = true;
    noteInputSent();
    setStatus(RunStatus::stopping());
    process_->beginEnding();
    process_->signalProcessGroup(SIGINT);
    scheduleGroupSignal(kInterruptToTerminateDelay, SIGTERM);
    scheduleFinalKill(kInterruptToTerminateDelay + kTerminateToKillDelay);
    Q_EMIT changed();
}

void ScriptRunSession::interruptCommand() {
    PLOVERKIT_ASSERT_MAIN_THREAD();
    if (kind_ == Kind::shell && isRunningCommand_)
        sendInput(QByteArray(1, kInterruptByte));
}

void ScriptRunSession::terminateShell() {
    PLOVERKIT_ASSERT_MAIN_THREAD();
    if (kind_ != Kind::shell || !processRuns())
        return;
    stopRequested_ = true;
    setStatus(RunStatus::stopping());
    process_->beginEnding();
    process_->signalProcessGroup(SIGHUP);
    scheduleFinalKill(kHangUpToKillDelay);
    Q_EMIT changed();
}

void ScriptRunSession::forceKill() {
    PLOVERKIT_ASSERT_MAIN_THREAD();
    if (!process_)
        return;
    if (!process_->isRunning()) {
        // The child has ended but its end is not handled yet: processes it started may
        // still be there, holding the terminal or not.
        process_->killAllProcesses();
        return;
    }
    stopRequested_ = true;
    // Noted before the first signal, which may end the parent that links a child in a
    // session of its own to the run.
    process_->beginEnding();
    process_->signalProcessGroup(SIGINT);
    if (kind_ == Kind::shell)
        process_->signalProcessGroup(SIGHUP);
    process_->signalProcessGroup(SIGTERM);
    process_->killAllProcesses();
}

// MARK: Screen

void ScriptRunSession::clearOutput() {
    PLOVERKIT_ASSERT_MAIN_THREAD();
    processOutputLog_.reset();
    screen_.clearScrollback();
    screen_.feed(QByteArrayView(kClearScreen.data(), static_cast<qsizetype>(kClearScreen.size())));
    if (kind_ == Kind::shell && status_.isActive() && !isRunningCommand_)
        sendInput(QByteArray(1, kRedrawByte));
}

void ScriptRunSession::resizeTerminal(int columns, int rows) {
    PLOVERKIT_ASSERT_MAIN_THREAD();
    if (process_)
        process_->resizeTerminal(terminalDimension(columns), terminalDimension(rows));
}

// MARK: Foreground command of the shell

void ScriptRunSession::startForegroundTimer() {
    stopForegroundTimer();
    foregroundTimer_ = new QTimer(this);
    foregroundTimer_->setInterval(kForegroundCheckInterval);
    connect(foregroundTimer_, &QTimer::timeout, this, &ScriptRunSession::refreshForegroundState);
    foregroundTimer_->start();
}

void ScriptRunSession::stopForegroundTimer() {
    if (foregroundTimer_) {
        foregroundTimer_->stop();
        foregroundTimer_->deleteLater();
        foregroundTimer_ = nullptr;
    }
    if (isRunningCommand_)
        setRunningCommand(false);
    commandStartedAt_.reset();
}

void ScriptRunSession::refreshForegroundState() {
    if (refreshForegroundStateWithoutNotice())
        Q_EMIT changed();
}

bool ScriptRunSession::refreshForegroundStateWithoutNotice() {
    if (kind_ != Kind::shell || !processRuns())
        return false;
    const pid_t foreground = process_->foregroundProcessGroup();
    const bool busy = foreground >= 1 && foreground != process_->processIdentifier();
    if (busy == isRunningCommand_)
        return false;
    setRunningCommand(busy);
    if (busy)
        commandStartedAt_ = QDateTime::currentDateTime();
    else
        commandStartedAt_.reset();
    return true;
}

// MARK: Login shell

QString loginShellPath() {
    if (const passwd* entry = ::getpwuid(::getuid());
        entry && entry->pw_shell && entry->pw_shell[0] != '\0') {
        const QString shell = QString::fromLocal8Bit(entry->pw_shell);
        if (isExecutableFile(shell))
            return shell;
    }
    for (const char* candidate : {"/bin/zsh", "/bin/bash", "/bin/sh"}) {
        const QString shell = QString::fromLatin1(candidate);
        if (isExecutableFile(shell))
            return shell;
    }
    return QStringLiteral("/bin/sh");
}

} // namespace ploverkit
