#pragma once

#include "Ploverkit/projects/PackageManager.h"
#include "Ploverkit/projects/ProjectScript.h"
#include "Ploverkit/projects/RunStatus.h"
#include "Ploverkit/runs/session/ProcessOutputLog.h"
#include "Ploverkit/runs/session/PromptDetector.h"
#include "Ploverkit/runs/session/TerminalSizeThrottle.h"
#include "Ploverkit/runs/terminal/TerminalScreen.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <thread>

class QTimer;

namespace ploverkit {

class PKManagedProcess;
class RunOutputChannel;
struct ResolvedTool;

// One run of a package.json script through its package manager, or the project
// terminal's interactive login shell. It owns the child process, the run's plain-text
// output log and the terminal screen that renders the output; it carries the output from
// the pseudo-terminal to the main thread under back-pressure, watches it for input
// prompts, follows a shell's foreground command and stops runs by a signal escalation.
// A session outlives its process: after the exit it keeps its final status, times,
// screen and log.
//
// Main thread only. Always owned by a std::shared_ptr (so that a waiting agent can keep
// a run alive); the threads working for it never own it: they reach it through a
// QPointer checked on the main thread and do nothing once it is gone.
class ScriptRunSession : public QObject {
    Q_OBJECT

public:
    enum class Kind { script, shell };
    using Environment = QMap<QString, QString>;

    static inline const QString kTerminalId = QStringLiteral("ploverkit.terminal");

    // The reader waits while more than this many bytes wait to be shown.
    static constexpr std::size_t kBackPressureLimit = 262'144;
    static constexpr std::chrono::milliseconds kInterruptToTerminateDelay{1500};
    static constexpr std::chrono::milliseconds kTerminateToKillDelay{1000};
    static constexpr std::chrono::milliseconds kHangUpToKillDelay{1500};
    static constexpr std::chrono::milliseconds kForegroundCheckInterval{500};
    // After the child has ended, how long its remaining output may take to reach the end
    // of the terminal's output; a descendant that keeps the terminal open past it no
    // longer holds back the end of the run.
    static constexpr std::chrono::milliseconds kFinalOutputGrace{500};

    static constexpr char kInterruptByte = '\x03';
    static constexpr char kRedrawByte = '\x0c';

    // A session of `script`, in status idle.
    static std::shared_ptr<ScriptRunSession> create(ProjectScript script, PackageManager manager);
    // The project terminal's shell session, in status idle.
    static std::shared_ptr<ScriptRunSession> createTerminal(PackageManager manager);

    // Releases the process, screen and log without signalling the child (which is still
    // reaped when it ends); the output reader is stopped and joined.
    ~ScriptRunSession() override;

    ScriptRunSession(const ScriptRunSession&) = delete;
    ScriptRunSession& operator=(const ScriptRunSession&) = delete;

    // The script's name, or kTerminalId for the shell.
    const QString& id() const { return id_; }
    Kind kind() const { return kind_; }
    // For the shell: name "Terminal", command "zsh".
    const ProjectScript& script() const { return script_; }
    PackageManager manager() const { return manager_; }
    TerminalScreen& screen() { return screen_; }
    const TerminalScreen& screen() const { return screen_; }

    // Published state; `changed` follows each change.
    RunStatus status() const { return status_; }
    std::optional<QDateTime> startedAt() const { return startedAt_; }
    std::optional<QDateTime> endedAt() const { return endedAt_; }
    bool isWaitingForInput() const { return isWaitingForInput_; }
    // Shell only: a foreground command other than the shell runs.
    bool isRunningCommand() const { return isRunningCommand_; }
    std::optional<QDateTime> commandStartedAt() const { return commandStartedAt_; }

    const ProcessOutputLog& processOutputLog() const { return processOutputLog_; }
    // Advanced by every launch, input, stop request and exit; prompt results computed
    // from older output are ignored.
    std::uint64_t promptGeneration() const { return promptGeneration_; }
    // The next exit is reported as stopped.
    bool stopRequested() const { return stopRequested_; }
    // Whether a process exists (from its launch until its exit has been handled).
    bool hasProcess() const { return process_ != nullptr; }
    // The live process's id, which is also its process group; -1 without a process.
    pid_t processIdentifier() const;

    // Starts the script through the tool with the arguments "run" and the script's name,
    // in `projectFolder`, with the tool's environment made to ask for colour.
    void startRun(const ResolvedTool& tool, const QString& projectFolder);
    // Starts `executable` on a new pseudo-terminal the size of the screen; nothing while
    // the run is active. A failure ends the run as failed(-1) with a message on the screen
    // naming `launchLabel`.
    void launchProcess(const QString& executable, const QStringList& arguments,
                       const Environment& environment, const QString& workingFolder,
                       const QString& launchLabel);

    // Script: interrupt, terminate 1.5 s later (to the process group), then kill every
    // process of the run 1.0 s after that, whatever process group it moved to; the run then
    // ends as stopped once they have all ended. Shell: Ctrl-C while a command runs.
    void stopRun();
    // Shell only: Ctrl-C while a command runs.
    void interruptCommand();
    // Shell only: hang up now, kill every process of the shell's session 1.5 s later.
    void terminateShell();
    // Every stop signal at once, the kill reaching every process of the run; the exit
    // reports stopped. After the child has ended (its end not yet handled), the kill still
    // reaches what is left of the run.
    void forceKill();
    // Empties the log (its offsets keep running) and the screen; an idle shell redraws
    // its prompt.
    void clearOutput();
    // Types into the run. A failure is shown on the screen and its message returned, so
    // that an agent hears of it too.
    std::optional<QString> sendInput(const QByteArray& bytes);
    // Passes the view's size on to the process.
    void resizeTerminal(int columns, int rows);

Q_SIGNALS:
    // Some published state changed (status, times, the waiting or running-command flags).
    void changed();
    // New output reached the log and the screen.
    void outputAppended();

private:
    friend class OutputDrainScheduler;
    // Shows at most `maxBytes` of the output waiting in `channel`, when it is still this
    // session's channel; returns whether more is waiting there.
    bool drainOutputSlice(RunOutputChannel& channel, std::size_t maxBytes);

    struct PrivateTag {};

public:
    ScriptRunSession(PrivateTag, Kind kind, QString id, ProjectScript script,
                     PackageManager manager);

private:
    void connectScreen();
    void feedMessage(const QString& text);
    void noteInputSent();
    void setStatus(RunStatus status);
    void setWaitingForInput(bool waiting);
    void setRunningCommand(bool running);

    void startReading();
    // The reader thread's body: it owns no session, only the process and the channel.
    static void readOutputLoop(std::shared_ptr<PKManagedProcess> process,
                               std::shared_ptr<RunOutputChannel> channel,
                               QPointer<ScriptRunSession> session);
    void installTerminationHandler();
    // Everything pending at once (the end of a run).
    void drainPendingOutput(bool forPromptDetection);
    void showOutput(std::string_view bytes, bool forPromptDetection);
    void handleTermination();
    void finishReader();
    void applyPromptResult(std::uint64_t generation, bool looksLikePrompt);

    void startForegroundTimer();
    void stopForegroundTimer();
    void refreshForegroundState();
    // Updates the running-command state; returns whether it changed.
    bool refreshForegroundStateWithoutNotice();

    bool processRuns() const;
    void scheduleGroupSignal(std::chrono::milliseconds delay, int signal);
    // The stop's last step: the kill of every process of the run.
    void scheduleFinalKill(std::chrono::milliseconds delay);

    const QString id_;
    const Kind kind_;
    const ProjectScript script_;
    const PackageManager manager_;
    TerminalScreen screen_;

    RunStatus status_ = RunStatus::idle();
    std::optional<QDateTime> startedAt_;
    std::optional<QDateTime> endedAt_;
    bool isWaitingForInput_ = false;
    bool isRunningCommand_ = false;
    std::optional<QDateTime> commandStartedAt_;

    std::shared_ptr<PKManagedProcess> process_;
    std::uint64_t promptGeneration_ = 0;
    bool stopRequested_ = false;
    QTimer* foregroundTimer_ = nullptr; // a child of the session

    ProcessOutputLog processOutputLog_;
    // Shared with the reader thread and the exit waiter; never the session itself.
    std::shared_ptr<RunOutputChannel> outputChannel_;
    std::thread reader_;
    std::string outputSlice_; // reused for each slice, so showing output allocates nothing
    // Between the screen's size and the program's terminal: one SIGWINCH per interval.
    TerminalSizeThrottle sizeThrottle_{
        [this](int columns, int rows) { resizeTerminal(columns, rows); }};
    // Declared last: destroyed first, so that no prompt result arrives for a session
    // being torn down.
    PromptDetector promptDetector_;
};

// The user's login shell from the password database, when it names an executable file;
// otherwise the first executable of /bin/zsh, /bin/bash and /bin/sh.
QString loginShellPath();

} // namespace ploverkit
