#include "Ploverkit/runs/process/PKManagedProcess.h"

#include "Ploverkit/base/ChildLaunch.h"
#include "Ploverkit/base/ProgramText.h"
#include "Ploverkit/runs/process/PseudoTerminal.h"
#include "Ploverkit/runs/process/PtyChildLaunch.h"
#include "Ploverkit/runs/process/PtyInputWriter.h"
#include "Ploverkit/runs/process/RunProcesses.h"
#include "Ploverkit/runs/process/StartedProcesses.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <system_error>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace ploverkit {

namespace {

constexpr const char* kPseudoTerminalFailed = "Couldn’t create a pseudo-terminal.";
constexpr const char* kShellFailed = "Couldn’t start the shell.";
constexpr const char* kPackageManagerFailed = "Couldn’t start the package manager.";
constexpr const char* kCutShort =
    "An argument or folder holds a character no program can be given.";
constexpr const char* kTerminalInputFailed = "Couldn’t open terminal input.";
constexpr const char* kNotRunning = "The script is no longer running.";
constexpr const char* kInputFailed = "Couldn’t send input to the script.";
constexpr const char* kInputBacklog =
    "More than 256 KiB of input would be waiting for the script to read it.";

// How often the kill reads the list of processes again, at most, while new ones appear.
constexpr int kKillRounds = 64;
// While waiting for the run's processes to end: how many are watched for their end, and
// how often the list is read again regardless.
constexpr std::size_t kWatchedAtOnce = 64;
constexpr std::chrono::milliseconds kProcessListInterval{100};

void reapChild(pid_t pid, int* status) {
    while (::waitpid(pid, status, 0) < 0 && errno == EINTR) {
    }
}

// Once the child has been reaped, its id stays reserved only while members of its group
// remain (children that outlived it); the group signal is still meant for them. A process
// that now carries the id is someone else's, and so is any group it leads.
bool idTakenByAnotherProcess(pid_t pid) {
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

} // namespace

PKManagedProcess::PKManagedProcess(std::string executablePath, std::vector<std::string> arguments,
                                   Environment environment, std::string currentDirectory)
    : executablePath_(std::move(executablePath))
    , arguments_(std::move(arguments))
    , environment_(std::move(environment))
    , currentDirectory_(std::move(currentDirectory)) {}

// The input queue's writer thread is joined before the master it writes to closes.
PKManagedProcess::~PKManagedProcess() = default;

bool PKManagedProcess::isRunning() const {
    MutexLock lock(mutex_);
    return running_;
}

int PKManagedProcess::terminationStatus() const {
    MutexLock lock(mutex_);
    return terminationStatus_;
}

bool PKManagedProcess::reachesChildWhole() const {
    const auto whole = [](const std::string& text) { return passesToProgramsWhole(text); };
    return whole(executablePath_) && whole(currentDirectory_) &&
           std::all_of(arguments_.begin(), arguments_.end(), whole) &&
           std::all_of(environment_.begin(), environment_.end(), [&](const auto& entry) {
               return whole(entry.first) && whole(entry.second);
           });
}

int PKManagedProcess::lastSignalError() const {
    MutexLock lock(mutex_);
    return lastSignalError_;
}

void PKManagedProcess::setTerminationHandler(TerminationHandler handler) {
    MutexLock lock(mutex_);
    terminationHandler_ = std::move(handler);
}

std::optional<ProcessError> PKManagedProcess::start() {
    const char* const launchFailed =
        usesControllingTerminal_ ? kShellFailed : kPackageManagerFailed;
    if (started_)
        return ProcessError{EALREADY, launchFailed};
    started_ = true;
    // The exit waiter reaches the object through a weak reference, so it needs an owner.
    if (weak_from_this().expired())
        return ProcessError{EINVAL, launchFailed};
    // The system would cut such text at its NUL, and the child would get something else.
    if (!reachesChildWhole())
        return ProcessError{EINVAL, kCutShort};

    PseudoTerminal terminal;
    if (const int error = openPseudoTerminal(terminalColumns_, terminalRows_, terminal))
        return ProcessError{error, kPseudoTerminalFailed};

    pid_t pid = -1;
    int error = 0;
    {
        ChildLaunch launch(executablePath_, arguments_, environmentEntries(environment_),
                           currentDirectory_);
        error = usesControllingTerminal_
                    ? forkWithControllingTerminal(launch, terminal.slave.get(), pid)
                    : spawnOnControllingTerminal(launch, terminal.master.get(), pid);
    }
    terminal.slave.reset();
    if (error != 0)
        return ProcessError{error, launchFailed};

    processIdentifier_ = pid;
    const pid_t group = usesControllingTerminal_ ? pid : ::getpgid(pid);
    processGroupIdentifier_ = group > 0 ? group : pid;
    master_ = std::move(terminal.master);

    outputStop_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!outputStop_)
        return abandonStart(errno, kTerminalInputFailed);
    input_ = std::make_unique<PtyInputWriter>(master_.get());

    {
        MutexLock lock(mutex_);
        running_ = true;
    }
    startedProcesses::add(weak_from_this());
    return beginMonitoring();
}

// The child runs but the object can't look after it: kill and reap it, keeping its pid.
std::optional<ProcessError> PKManagedProcess::abandonStart(int error, const char* description) {
    const pid_t pid = processIdentifier_;
    ::kill(-pid, SIGKILL);
    int status = 0;
    reapChild(pid, &status);
    {
        MutexLock lock(mutex_);
        running_ = false;
        reaped_ = true;
        terminationStatus_ = decodeWaitStatus(status);
    }
    input_.reset();
    master_.reset();
    return ProcessError{error, description};
}

std::optional<ProcessError> PKManagedProcess::beginMonitoring() {
    try {
        std::thread(awaitExit, weak_from_this(), processIdentifier_.load()).detach();
    } catch (const std::system_error& failure) {
        const int error = failure.code().value() ? failure.code().value() : EAGAIN;
        return abandonStart(error, usesControllingTerminal_ ? kShellFailed : kPackageManagerFailed);
    }
    return std::nullopt;
}

// Runs on the waiter's own thread. The child is waited for without reaping it first, so
// that its id cannot be reused while the object might still signal it; then the object
// (when it still exists) reaps and records under its lock. A child whose object is gone is
// reaped all the same.
void PKManagedProcess::awaitExit(std::weak_ptr<PKManagedProcess> weakProcess, pid_t pid) {
    siginfo_t info = {};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 &&
           errno == EINTR) {
    }
    if (const std::shared_ptr<PKManagedProcess> process = weakProcess.lock()) {
        process->recordExit();
        return;
    }
    int status = 0;
    reapChild(pid, &status);
}

void PKManagedProcess::recordExit() {
    TerminationHandler handler;
    {
        MutexLock lock(mutex_);
        int status = 0;
        pid_t reaped = -1;
        do {
            reaped = ::waitpid(processIdentifier_, &status, 0);
        } while (reaped < 0 && errno == EINTR);
        // Should the wait fail (someone else reaped the child), the end is still reported,
        // with no status.
        terminationStatus_ = reaped == processIdentifier_ ? decodeWaitStatus(status) : -1;
        running_ = false;
        reaped_ = true;
        handler = terminationHandler_;
    }
    if (handler)
        handler(*this);
}

pid_t PKManagedProcess::foregroundProcessGroup() const {
    if (!master_ || !isRunning())
        return -1;
    return ::tcgetpgrp(master_.get());
}

void PKManagedProcess::resizeTerminal(std::uint16_t columns, std::uint16_t rows) {
    terminalColumns_ = columns;
    terminalRows_ = rows;
    if (master_ && isRunning())
        setTerminalWindowSize(master_.get(), columns, rows);
}

std::optional<ProcessError> PKManagedProcess::sendInput(std::string_view bytes) {
    if (!isRunning() || !input_)
        return ProcessError{EPIPE, kNotRunning};
    if (const int error = input_->send(bytes))
        return ProcessError{error, error == ENOBUFS ? kInputBacklog : kInputFailed};
    return std::nullopt;
}

void PKManagedProcess::signalProcessGroup(int signal) {
    const pid_t pid = processIdentifier_;
    if (pid <= 0)
        return;
    // The lock keeps the waiter from reaping between the check and the kill.
    MutexLock lock(mutex_);
    if (reaped_ && idTakenByAnotherProcess(pid))
        lastSignalError_ = ESRCH;
    else
        lastSignalError_ = ::kill(-pid, signal) == 0 ? 0 : errno;
}

std::vector<ProcessIdentity>
PKManagedProcess::liveProcesses(const std::vector<ProcessEntry>& table) const {
    const pid_t pid = processIdentifier_;
    if (pid <= 0)
        return {};
    // The child's id is its session's id. Once the child has been reaped the id stays
    // reserved while members of its session remain; a process that carries it now is
    // someone else's, and so may be a session it leads. Remembered processes are known by
    // their start times and stay certain.
    const pid_t session = reaped_ && idTakenByAnotherProcess(pid) ? 0 : pid;
    std::vector<ProcessIdentity> live = liveRunProcesses(table, session, remembered_);
    // Another user's process (a program run with sudo, say) is beyond our signals.
    std::erase_if(live, [](const ProcessIdentity& process) { return ::kill(process.pid, 0) != 0; });
    return live;
}

void PKManagedProcess::beginEnding() {
    const std::vector<ProcessEntry> table = readProcessTable();
    MutexLock lock(mutex_);
    ending_ = true;
    for (const ProcessIdentity& process : liveProcesses(table)) {
        if (std::find(remembered_.begin(), remembered_.end(), process) == remembered_.end())
            remembered_.push_back(process);
    }
}

bool PKManagedProcess::isEnding() const {
    MutexLock lock(mutex_);
    return ending_;
}

bool PKManagedProcess::hasLiveProcesses(const std::vector<ProcessEntry>& table) const {
    MutexLock lock(mutex_);
    return !liveProcesses(table).empty();
}

void PKManagedProcess::killAllProcesses() {
    if (processIdentifier_ <= 0)
        return;
    signalProcessGroup(SIGKILL);
    // A process may start another between the reading of the list and its kill: the list is
    // read again until it holds no process that has not been sent the kill.
    std::vector<ProcessIdentity> killed;
    for (int round = 0; round < kKillRounds; ++round) {
        const std::vector<ProcessEntry> table = readProcessTable();
        // The lock keeps the waiter from reaping the child, which would free its session's id
        // while the list is being acted on.
        MutexLock lock(mutex_);
        ending_ = true;
        if (!killedAt_)
            killedAt_ = std::chrono::steady_clock::now();
        bool killedAny = false;
        for (const ProcessIdentity& process : liveProcesses(table)) {
            if (std::find(killed.begin(), killed.end(), process) != killed.end())
                continue;
            signalProcess(process, SIGKILL);
            killed.push_back(process);
            killedAny = true;
        }
        if (!killedAny)
            return;
    }
}

bool PKManagedProcess::waitForAllProcessesToEnd(std::chrono::steady_clock::time_point deadline,
                                                std::chrono::milliseconds afterKill) const {
    using Clock = std::chrono::steady_clock;
    for (;;) {
        const std::vector<ProcessEntry> table = readProcessTable();
        std::vector<ProcessIdentity> live;
        std::optional<Clock::time_point> killedAt;
        {
            MutexLock lock(mutex_);
            live = liveProcesses(table);
            killedAt = killedAt_;
        }
        if (live.empty())
            return true;
        Clock::time_point until = deadline;
        if (killedAt)
            until = std::min(until, *killedAt + afterKill);
        const Clock::time_point now = Clock::now();
        if (now >= until)
            return false;
        // Woken when one of them ends; the list is read again now and then all the same, for
        // the processes started since and the kill that may come meanwhile.
        std::vector<UniqueFd> handles;
        std::vector<pollfd> watched;
        for (const ProcessIdentity& process : live) {
            if (watched.size() == kWatchedAtOnce)
                break;
            UniqueFd handle = openProcessHandle(process.pid);
            if (!handle)
                continue;
            watched.push_back({handle.get(), POLLIN, 0});
            handles.push_back(std::move(handle));
        }
        const auto wait = std::min(std::chrono::ceil<std::chrono::milliseconds>(until - now),
                                   kProcessListInterval);
        ::poll(watched.data(), watched.size(), static_cast<int>(wait.count()));
    }
}

std::ptrdiff_t PKManagedProcess::readOutput(std::span<char> buffer) {
    if (!master_ || !outputStop_) {
        errno = EBADF;
        return -1;
    }
    for (;;) {
        const ssize_t count = ::read(master_.get(), buffer.data(), buffer.size());
        if (count >= 0)
            return count;
        if (errno == EIO)
            return 0;
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)
            return -1;
        if (errno == EINTR)
            continue;
        pollfd watched[2] = {{master_.get(), POLLIN, 0}, {outputStop_.get(), POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0 && errno != EINTR)
            return -1;
        if ((watched[1].revents & POLLIN) && !(watched[0].revents & POLLIN))
            return 0;
    }
}

void PKManagedProcess::stopOutputReading() {
    if (!outputStop_)
        return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(outputStop_.get(), &one, sizeof one);
}

} // namespace ploverkit
