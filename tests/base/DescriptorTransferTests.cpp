// Whole writes and single reads that a signal never cuts short.
#include "Ploverkit/base/DescriptorTransfer.h"
#include "Ploverkit/base/UniqueFd.h"

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <pthread.h>
#include <string>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using namespace ploverkit;

namespace {

struct Pipe {
    UniqueFd readEnd;
    UniqueFd writeEnd;

    Pipe() {
        int ends[2];
        EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        readEnd.reset(ends[0]);
        writeEnd.reset(ends[1]);
    }
};

std::atomic<int> signalsHandled{0};

void countSignal(int) {
    signalsHandled.fetch_add(1);
}

// Installs a SIGUSR1 handler without SA_RESTART, so a blocked read or write the signal
// lands in fails with EINTR instead of going on by itself.
class InterruptingSignal {
public:
    InterruptingSignal() {
        struct sigaction action {};
        action.sa_handler = countSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        ::sigaction(SIGUSR1, &action, &previous_);
    }
    ~InterruptingSignal() { ::sigaction(SIGUSR1, &previous_, nullptr); }

private:
    struct sigaction previous_ {};
};

// Whether the thread `tid` of this process sleeps in the kernel, as a blocked read or write
// does.
bool isSleeping(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto afterName = line.rfind(')');
    return afterName != std::string::npos && afterName + 2 < line.size() &&
           line[afterName + 2] == 'S';
}

// Runs `blockingCall` on a thread of its own, interrupts it with a signal once it sleeps in
// the kernel, then runs `unblock` to let it finish.
template <typename Call, typename Unblock>
void interruptWhileBlocked(Call blockingCall, Unblock unblock) {
    const InterruptingSignal handler;
    std::atomic<pid_t> tid{0};
    const int before = signalsHandled.load();
    std::thread blocked([&] {
        tid = static_cast<pid_t>(::syscall(SYS_gettid));
        blockingCall();
    });
    while (tid.load() == 0 || !isSleeping(tid.load()))
        std::this_thread::yield();
    ::pthread_kill(blocked.native_handle(), SIGUSR1);
    while (signalsHandled.load() == before)
        std::this_thread::yield();
    unblock();
    blocked.join();
}

std::string drain(int fd) {
    std::string all;
    char chunk[4096];
    for (ssize_t count; (count = readSome(fd, chunk, sizeof chunk)) > 0;)
        all.append(chunk, static_cast<std::size_t>(count));
    return all;
}

} // namespace

TEST(DescriptorTransfer, WritesEverythingAndReadsItBackUpToTheEnd) {
    Pipe pipe;
    const std::string text(50'000, 'x');
    ASSERT_FALSE(writeAll(pipe.writeEnd.get(), text));
    ASSERT_FALSE(writeAll(pipe.writeEnd.get(), ""));
    pipe.writeEnd.reset();
    EXPECT_EQ(drain(pipe.readEnd.get()), text);
    char byte = 0;
    EXPECT_EQ(readSome(pipe.readEnd.get(), &byte, 1), 0);
}

TEST(DescriptorTransfer, AWriteInterruptedBySignalGoesOnToTheLastByte) {
    Pipe pipe;
    // Fill the pipe so that the next write blocks before it moves a single byte.
    ASSERT_EQ(::fcntl(pipe.writeEnd.get(), F_SETFL, O_NONBLOCK), 0);
    const std::string filler(4096, 'f');
    std::string filled;
    while (::write(pipe.writeEnd.get(), filler.data(), filler.size()) > 0)
        filled += filler;
    ASSERT_EQ(::fcntl(pipe.writeEnd.get(), F_SETFL, 0), 0);

    std::string text;
    for (int i = 0; i < 20'000; ++i)
        text += std::to_string(i) + '\n';
    std::error_code written;
    std::string received;
    interruptWhileBlocked(
        [&] {
            written = writeAll(pipe.writeEnd.get(), text);
            pipe.writeEnd.reset();
        },
        [&] { received = drain(pipe.readEnd.get()); });
    EXPECT_FALSE(written) << written.message();
    EXPECT_EQ(received, filled + text);
}

TEST(DescriptorTransfer, AReadInterruptedBySignalWaitsForTheBytes) {
    Pipe pipe;
    ssize_t count = -2;
    char chunk[16] = {};
    interruptWhileBlocked([&] { count = readSome(pipe.readEnd.get(), chunk, sizeof chunk); },
                          [&] { ASSERT_FALSE(writeAll(pipe.writeEnd.get(), "late")); });
    ASSERT_EQ(count, 4);
    EXPECT_EQ(std::string(chunk, 4), "late");
}

TEST(DescriptorTransfer, FailuresGiveTheSystemsError) {
    Pipe full;
    ASSERT_EQ(::fcntl(full.writeEnd.get(), F_SETFL, O_NONBLOCK), 0);
    const std::string big(1 << 20, 'b');
    EXPECT_EQ(writeAll(full.writeEnd.get(), big).value(), EAGAIN);

    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    const UniqueFd local(ends[0]);
    UniqueFd peer(ends[1]);
    peer.reset();
    // No SIGPIPE: the process would end here if one were raised.
    EXPECT_EQ(sendAll(local.get(), "gone").value(), EPIPE);

    char byte = 0;
    EXPECT_EQ(readSome(-1, &byte, 1), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(writeAll(-1, "x").value(), EBADF);
}
