#include "Ploverkit/runs/process/PtyInputWriter.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace ploverkit::test {
namespace {

// A pipe stands in for the terminal: its write end is non-blocking and holds one page, and
// nobody reads it until the test says so.
struct SmallPipe {
    SmallPipe() {
        int ends[2];
        EXPECT_EQ(::pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
        readEnd = ends[0];
        writeEnd = ends[1];
        capacity = static_cast<std::size_t>(::fcntl(writeEnd, F_SETPIPE_SZ, 4096));
    }
    ~SmallPipe() {
        ::close(readEnd);
        ::close(writeEnd);
    }
    // Reads until `count` bytes came or nothing more comes for five seconds.
    std::string drain(std::size_t count) const {
        std::string bytes;
        char buffer[65536];
        while (bytes.size() < count) {
            pollfd watched{readEnd, POLLIN, 0};
            if (::poll(&watched, 1, 5000) <= 0)
                break;
            const ssize_t got = ::read(readEnd, buffer, sizeof buffer);
            if (got > 0)
                bytes.append(buffer, static_cast<std::size_t>(got));
        }
        return bytes;
    }
    int readEnd = -1;
    int writeEnd = -1;
    std::size_t capacity = 0;
};

TEST(PtyInputWriter, WhatWaitsForAReaderIsCappedAndARefusedSendTakesNothing) {
    SmallPipe pipe;
    PtyInputWriter writer(pipe.writeEnd);
    // A send is taken whole or not at all, and never one that could grow what waits past
    // the cap. The pipe takes its page of the first; the rest waits.
    const std::string first(PtyInputWriter::kWaitingLimit, 'a');
    EXPECT_EQ(writer.send(first), 0);
    struct Case {
        std::string bytes;
        int result;
    };
    const Case cases[] = {
        {std::string(pipe.capacity + 1, 'x'), ENOBUFS},                 // one byte too many
        {std::string(PtyInputWriter::kWaitingLimit + 1, 'x'), ENOBUFS}, // never fits
        {std::string(pipe.capacity, 'b'), 0},                           // exactly the room left
        {std::string(1, 'x'), ENOBUFS},
    };
    for (const Case& c : cases)
        EXPECT_EQ(writer.send(c.bytes), c.result) << c.bytes.size();

    // The reader gets exactly what was taken, in order; nothing of a refused send.
    const std::string expected = first + std::string(pipe.capacity, 'b');
    const std::string got = pipe.drain(expected.size() + 1);
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
    // Once the reader caught up, input is taken again.
    EXPECT_EQ(writer.send("c"), 0);
    EXPECT_EQ(pipe.drain(1), "c");
}

} // namespace
} // namespace ploverkit::test
