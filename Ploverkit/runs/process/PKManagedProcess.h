#pragma once

#include "Ploverkit/base/ThreadSafety.h"
#include "Ploverkit/base/UniqueFd.h"
#include "Ploverkit/runs/process/ProcessError.h"
#include "Ploverkit/runs/process/ProcessTable.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace ploverkit {

class PtyInputWriter;

// One child program on a fresh pseudo-terminal: its owner reads the output, types into it,
// resizes its terminal, signals its process group and learns how it ended.
//
// A script (`usesControllingTerminal` false) is spawned into a session and process group of
// its own; a shell (true) is forked into a new session. Either way the pseudo-terminal is
// the session's controlling terminal, so that the child is hung up when the master closes
// (the object is released, or the app ends however it ends), as a terminal window's
// programs are when the window goes away.
//
// Always owned by a std::shared_ptr (the exit waiter refers to it weakly). Every child is
// reaped, even when the object is released before the child ends.
class PKManagedProcess : public std::enable_shared_from_this<PKManagedProcess> {
public:
    using Environment = std::vector<std::pair<std::string, std::string>>;
    using TerminationHandler = std::function<void(PKManagedProcess&)>;

    // `environment` is the child's whole environment, passed in this order; nothing else is
    // inherited. The executable's path is also the child's first argument.
    PKManagedProcess(std::string executablePath, std::vector<std::string> arguments,
                     Environment environment, std::string currentDirectory);
    ~PKManagedProcess();
    PKManagedProcess(const PKManagedProcess&) = delete;
    PKManagedProcess& operator=(const PKManagedProcess&) = delete;

    const std::string& executablePath() const { return executablePath_; }
    const std::vector<std::string>& arguments() const { return arguments_; }
    const Environment& environment() const { return environment_; }
    const std::string& currentDirectory() const { return currentDirectory_; }

    // From a successful start until the exit has been handled.
    bool isRunning() const;
    // The exit code, 128 plus the terminating signal, or -1 (not ended, or stopped).
    int terminationStatus() const;
    // The error number of the last failed signal; 0 after a successful one.
    int lastSignalError() const;

    bool usesControllingTerminal() const { return usesControllingTerminal_; }
    void setUsesControllingTerminal(bool uses) { usesControllingTerminal_ = uses; }
    std::uint16_t terminalColumns() const { return terminalColumns_; }
    void setTerminalColumns(std::uint16_t columns) { terminalColumns_ = columns; }
    std::uint16_t terminalRows() const { return terminalRows_; }
    void setTerminalRows(std::uint16_t rows) { terminalRows_ = rows; }

    // -1 until a successful start; keeps its value after the exit.
    pid_t processIdentifier() const { return processIdentifier_; }
    // The child's process group (its own pid on both paths); 0 until a successful start.
    pid_t processGroupIdentifier() const { return processGroupIdentifier_; }

    // Called once, on the exit waiter's thread, after the exit has been recorded.
    void setTerminationHandler(TerminationHandler handler);

    // Starts the child; call once. On failure nothing runs and the process id stays -1.
    std::optional<ProcessError> start();

    // The terminal's foreground process group while running;
    // -1 otherwise.
    pid_t foregroundProcessGroup() const;

    // Stores the size; while running, also applies it to the terminal.
    void resizeTerminal(std::uint16_t columns, std::uint16_t rows);

    // Queues the bytes for the child and returns at once, whether or not the child reads;
    // they reach it in order.
    std::optional<ProcessError> sendInput(std::string_view bytes);

    // Sends a signal to the child's process group and records the outcome in
    // `lastSignalError`. Before a start nothing is sent. After the child has ended the
    // signal still reaches the group's remaining members, but it is not sent (ESRCH) once
    // another process has taken the child's id.
    void signalProcessGroup(int signal);

    // The child leads a session of its own, and everything it starts stays in that session
    // whatever process group it moves to, unless it starts a session of its own. These are
    // the run's processes: the members of the child's session, and every descendant of one
    // (a child that started a session of its own while its parent still belongs to the run).
    // A process that has left the session and lost the parent that linked it to the run, as
    // a daemon does, is no longer the run's.
    //
    // Notes that the child is being ended with the processes it started, and remembers
    // those there are now: the first signals of a stop may end the parent that links a
    // child in a session of its own to the run, and it is still ended at the last.
    void beginEnding();
    // Since beginEnding or killAllProcesses.
    bool isEnding() const;
    // Whether a process of the run that we may signal is still alive (the child included);
    // false before a start. `table` is readProcessTable(), read once for every run.
    bool hasLiveProcesses(const std::vector<ProcessEntry>& table) const;
    // SIGKILL to the child's process group (recorded as signalProcessGroup records it) and
    // to every process of the run, again until no new one appears.
    void killAllProcesses();
    // Blocks until no process of the run that we may signal is alive; false when
    // `deadline` came first, or `afterKill` passed since killAllProcesses without them all
    // ending. Not on the main thread.
    bool waitForAllProcessesToEnd(std::chrono::steady_clock::time_point deadline,
                                  std::chrono::milliseconds afterKill) const;

    // The pseudo-terminal's master, for the owner's reader thread; -1 before a start. It is
    // non-blocking: wait with poll, and take read() == 0 or EIO as the end of the output.
    // It stays open until the object is released.
    int outputDescriptor() const { return master_.get(); }

    // Blocks until output arrives and returns its size; 0 at the end of the output (the
    // terminal's last user closed it, or stopOutputReading was called); -1 with errno on
    // another failure.
    std::ptrdiff_t readOutput(std::span<char> buffer);
    // Makes readOutput return 0 once the output already there has been read.
    void stopOutputReading();

private:
    // Whether the program, folder, arguments and environment reach the child as they are.
    bool reachesChildWhole() const;
    std::optional<ProcessError> abandonStart(int error, const char* description);
    std::optional<ProcessError> beginMonitoring();
    static void awaitExit(std::weak_ptr<PKManagedProcess> weakProcess, pid_t pid);
    void recordExit();
    // The run's live processes that we may signal, from `table`.
    std::vector<ProcessIdentity> liveProcesses(const std::vector<ProcessEntry>& table) const
        PLOVERKIT_REQUIRES(mutex_);

    const std::string executablePath_;
    const std::vector<std::string> arguments_;
    const Environment environment_;
    const std::string currentDirectory_;

    bool usesControllingTerminal_ = false;
    std::uint16_t terminalColumns_ = 80;
    std::uint16_t terminalRows_ = 24;
    bool started_ = false;
    std::atomic<pid_t> processIdentifier_ = -1;
    std::atomic<pid_t> processGroupIdentifier_ = 0;

    UniqueFd master_;
    UniqueFd outputStop_;
    std::unique_ptr<PtyInputWriter> input_;

    mutable Mutex mutex_;
    bool running_ PLOVERKIT_GUARDED_BY(mutex_) = false;
    bool reaped_ PLOVERKIT_GUARDED_BY(mutex_) = false;
    int terminationStatus_ PLOVERKIT_GUARDED_BY(mutex_) = -1;
    int lastSignalError_ PLOVERKIT_GUARDED_BY(mutex_) = 0;
    TerminationHandler terminationHandler_ PLOVERKIT_GUARDED_BY(mutex_);
    bool ending_ PLOVERKIT_GUARDED_BY(mutex_) = false;
    std::vector<ProcessIdentity> remembered_ PLOVERKIT_GUARDED_BY(mutex_);
    std::optional<std::chrono::steady_clock::time_point> killedAt_ PLOVERKIT_GUARDED_BY(mutex_);
};

} // namespace ploverkit
