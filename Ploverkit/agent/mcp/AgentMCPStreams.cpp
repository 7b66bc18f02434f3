#include "Ploverkit/agent/mcp/AgentMCPStreams.h"

#include "Ploverkit/base/DescriptorTransfer.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace ploverkit {

namespace {

bool isSocket(int fd) {
    struct stat status {};
    return ::fstat(fd, &status) == 0 && S_ISSOCK(status.st_mode);
}

// Blocks SIGPIPE in this thread while alive; takes back a SIGPIPE that arrived meanwhile
// unless one was already pending before.
class ScopedBrokenPipeBlock {
public:
    ScopedBrokenPipeBlock() {
        sigemptyset(&pipeSignal_);
        sigaddset(&pipeSignal_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal_, &previousMask_);
        sigset_t pending;
        sigemptyset(&pending);
        sigpending(&pending);
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    }
    ~ScopedBrokenPipeBlock() {
        if (!wasPending_) {
            sigset_t pending;
            sigemptyset(&pending);
            sigpending(&pending);
            if (sigismember(&pending, SIGPIPE) == 1) {
                const timespec noWait{};
                while (sigtimedwait(&pipeSignal_, nullptr, &noWait) < 0 && errno == EINTR) {
                }
            }
        }
        pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
    }
    ScopedBrokenPipeBlock(const ScopedBrokenPipeBlock&) = delete;
    ScopedBrokenPipeBlock& operator=(const ScopedBrokenPipeBlock&) = delete;

private:
    sigset_t pipeSignal_;
    sigset_t previousMask_;
    bool wasPending_ = false;
};

// Splits the bytes of a descriptor into lines; the last line may lack its line end. A line
// longer than `maxLine` is not kept: its bytes are dropped as they arrive, up to its end.
class LineReader {
public:
    enum class Next { line, tooLong, end };

    LineReader(int fd, std::size_t maxLine)
        : fd_(fd)
        , maxLine_(maxLine) {}

    // The next line without its LF or CR LF, a line too long to keep, or the end of input.
    Next next(std::string& line) {
        for (;;) {
            if (const auto end = buffer_.find('\n', scanned_); end != std::string::npos) {
                const bool skipped = std::exchange(skipping_, false);
                line.assign(buffer_, 0, end);
                buffer_.erase(0, end + 1);
                scanned_ = 0;
                if (skipped || line.size() > maxLine_ + 1)
                    return Next::tooLong;
                dropCarriageReturn(line);
                if (line.size() > maxLine_)
                    return Next::tooLong;
                return Next::line;
            }
            if (buffer_.size() > maxLine_ + 1) {
                // Past the cap without a line end: forget what came so far.
                skipping_ = true;
                buffer_.clear();
            }
            scanned_ = buffer_.size();
            if (ended_) {
                if (buffer_.empty() && !skipping_)
                    return Next::end;
                line = std::move(buffer_);
                buffer_.clear();
                scanned_ = 0;
                if (std::exchange(skipping_, false))
                    return Next::tooLong;
                dropCarriageReturn(line);
                return line.size() > maxLine_ ? Next::tooLong : Next::line;
            }
            fill();
        }
    }

private:
    static void dropCarriageReturn(std::string& line) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
    }

    void fill() {
        char chunk[65536];
        for (;;) {
            const ssize_t count = readSome(fd_, chunk, sizeof chunk);
            if (count > 0) {
                buffer_.append(chunk, static_cast<std::size_t>(count));
                return;
            }
            // End of input, or an input that can no longer be read: both end the session.
            ended_ = true;
            return;
        }
    }

    const int fd_;
    const std::size_t maxLine_;
    std::string buffer_;
    std::size_t scanned_ = 0;
    bool skipping_ = false;
    bool ended_ = false;
};

} // namespace

bool writeWithoutBrokenPipeSignal(int fd, std::string_view bytes) {
    if (isSocket(fd))
        return !sendAll(fd, bytes);
    const ScopedBrokenPipeBlock block;
    return !writeAll(fd, bytes);
}

int serveMCP(int inputFd, int outputFd, AgentMCPServer::Send send, std::string currentDirectory,
             std::chrono::milliseconds progressInterval) {
    return serveMCP(inputFd, outputFd, std::move(send),
                    AgentCurrentFolder(std::move(currentDirectory)), progressInterval);
}

int serveMCP(int inputFd, int outputFd, AgentMCPServer::Send send,
             AgentCurrentFolder currentDirectory, std::chrono::milliseconds progressInterval) {
    // Once the client stops reading, later answers have nowhere to go; calls still finish.
    auto outputOpen = std::make_shared<std::atomic<bool>>(true);
    AgentMCPServer server(
        std::move(send),
        [outputFd, outputOpen](std::string_view bytes) {
            if (outputOpen->load() && !writeWithoutBrokenPipeSignal(outputFd, bytes))
                outputOpen->store(false);
        },
        std::move(currentDirectory), progressInterval);

    LineReader reader(inputFd, AgentMCPServer::kMaxLineBytes);
    std::string line;
    for (LineReader::Next next; (next = reader.next(line)) != LineReader::Next::end;) {
        if (next == LineReader::Next::tooLong)
            server.refuseOversizedLine();
        else
            server.handleLine(line);
    }
    server.waitForCalls();
    return 0;
}

} // namespace ploverkit
