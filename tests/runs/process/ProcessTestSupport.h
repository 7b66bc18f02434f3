/*
 * Runs a PKManagedProcess in tests the way an owner would. A reader thread appends all output to a
 * buffer, and the termination handler records its call count and what the process reported when it
 * ran. Both write under one mutex and notify one condition variable, so the wait functions block
 * until the output, the exit or the end of output they need has arrived, or until a timeout.
 * start() must come before any wait for output. The destructor kills a still-running child, waits
 * for its end and stops the reading before joining the reader.
 */
#pragma once

#include "Ploverkit/runs/process/PKManagedProcess.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <signal.h>
#include <string>
#include <thread>

namespace ploverkit::test {

using namespace std::chrono_literals;

// A small fixed environment, so children do not depend on the test runner's variables; TERM=dumb
// asks for a terminal without special capabilities.
inline const PKManagedProcess::Environment kChildEnvironment = {{"PATH", "/usr/bin:/bin"},
                                                                {"TERM", "dumb"}};

// A process under test with what its owner would do around it: a reader thread collecting
// the output, and the termination handler noting the end. A child still running at the end
// of a test is killed.
class ChildUnderTest {
public:
    // `shell` selects the controlling-terminal path. The handler captures `this`, so this object
    // must outlive every handler call, which the destructor ensures by waiting for the exit.
    ChildUnderTest(std::string path, std::vector<std::string> arguments, bool shell = false,
                   std::string folder = "/")
        : process(std::make_shared<PKManagedProcess>(std::move(path), std::move(arguments),
                                                     kChildEnvironment, std::move(folder))) {
        process->setUsesControllingTerminal(shell);
        process->setTerminationHandler([this](PKManagedProcess& ended) {
            std::lock_guard lock(mutex_);
            ++handlerCalls_;
            statusSeenByHandler_ = ended.terminationStatus();
            runningSeenByHandler_ = ended.isRunning();
            changed_.notify_all();
        });
    }

    // Killing first keeps waitForExit from running out its 15 s on a child still sleeping.
    // stopOutputReading comes before the join, so the reader stops even while a descendant still
    // holds the terminal open.
    ~ChildUnderTest() {
        if (process->isRunning())
            process->signalProcessGroup(SIGKILL);
        if (process->processIdentifier() > 0)
            waitForExit();
        process->stopOutputReading();
        if (reader_.joinable())
            reader_.join();
    }

    // The reader is started only on success, so after a failed start there is no thread to join.
    // It holds its own shared_ptr, which keeps the process alive while it reads.
    std::optional<ProcessError> start() {
        auto error = process->start();
        if (!error)
            reader_ = std::thread([this, reading = process] { readAll(*reading); });
        return error;
    }

    // The predicate is checked under the mutex on each notification and on timeout. Returns false
    // if it still does not hold after `timeout`.
    bool waitFor(const std::function<bool(const std::string&)>& done,
                 std::chrono::seconds timeout = 15s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return done(output_); });
    }
    bool waitForOutput(const std::string& text, std::chrono::seconds timeout = 15s) {
        return waitFor([&](const std::string& output) { return output.find(text) != output.npos; },
                       timeout);
    }
    // Done once the handler has run at least once.
    bool waitForExit(std::chrono::seconds timeout = 15s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return handlerCalls_ > 0; });
    }
    bool waitForEndOfOutput(std::chrono::seconds timeout = 15s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return outputEnded_; });
    }

    std::string output() const {
        std::lock_guard lock(mutex_);
        return output_;
    }
    int handlerCalls() const {
        std::lock_guard lock(mutex_);
        return handlerCalls_;
    }
    int statusSeenByHandler() const {
        std::lock_guard lock(mutex_);
        return statusSeenByHandler_;
    }
    bool runningSeenByHandler() const {
        std::lock_guard lock(mutex_);
        return runningSeenByHandler_;
    }

    std::shared_ptr<PKManagedProcess> process;

private:
    // Blocks in readOutput without the lock, so waiters and other accessors are not held up during
    // a read. Zero or a negative count ends the reading and marks the end of output.
    void readAll(PKManagedProcess& reading) {
        std::array<char, 16384> buffer;
        for (;;) {
            const auto count = reading.readOutput(buffer);
            std::lock_guard lock(mutex_);
            if (count <= 0) {
                outputEnded_ = true;
                changed_.notify_all();
                return;
            }
            output_.append(buffer.data(), static_cast<std::size_t>(count));
            changed_.notify_all();
        }
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::string output_;
    bool outputEnded_ = false;
    int handlerCalls_ = 0;
    // Values the handler cannot leave behind: a status of -2 and running set to true show the
    // handler never ran.
    int statusSeenByHandler_ = -2;
    bool runningSeenByHandler_ = true;
    std::thread reader_;
};

} // namespace ploverkit::test
