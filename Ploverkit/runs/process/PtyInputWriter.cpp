/*
 * Queues a child's input for a non-blocking pseudo-terminal master. send writes what fits at once
 * under the mutex; when bytes are left, it starts a writer thread (once) and wakes it through an
 * eventfd. The thread polls the eventfd and, while bytes wait, the master for room, then flushes
 * under the same mutex, so direct writes and the thread's writes keep one order. The destructor
 * sets stopping_ before waking the thread, which checks it at the top of each pass.
 */
#include "Ploverkit/runs/process/PtyInputWriter.h"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>

namespace ploverkit {

PtyInputWriter::PtyInputWriter(int master)
    : master_(master) {}

PtyInputWriter::~PtyInputWriter() {
    {
        MutexLock lock(mutex_);
        // Set before the wake, so the woken thread finds it and returns instead of polling again.
        stopping_ = true;
    }
    if (writer_.joinable()) {
        wakeWriter();
        writer_.join();
    }
}

int PtyInputWriter::send(std::string_view bytes) {
    if (bytes.empty())
        return 0;
    MutexLock lock(mutex_);
    // Counted against what still waits: with 262000 bytes waiting, only 144 more fit, so a
    // 200-byte send fails whole.
    if (bytes.size() > kWaitingLimit - (pending_.size() - written_))
        return ENOBUFS;
    const bool wasIdle = written_ == pending_.size();
    if (wasIdle) {
        pending_.clear();
        written_ = 0;
    } else if (written_ > pending_.size() / 2) {
        pending_.erase(0, written_);
        written_ = 0;
    }
    pending_.append(bytes);
    if (!wasIdle) {
        // Earlier bytes are still waiting; these go after them.
        return 0;
    }
    // Only an idle queue writes directly; otherwise the writer thread already has older bytes to
    // send first.
    if (const int error = flushLocked())
        return error;
    if (written_ == pending_.size())
        return 0;
    // Without a thread nothing would ever flush the rest, so it is dropped and the error returned.
    if (const int error = ensureWriterLocked()) {
        pending_.clear();
        written_ = 0;
        return error;
    }
    wakeWriter();
    return 0;
}

// Writes until everything is out or the terminal is full. A refused write drops the rest:
// the terminal is gone or broken, and retrying would only spin.
int PtyInputWriter::flushLocked() {
    while (written_ < pending_.size()) {
        const ssize_t count =
            ::write(master_, pending_.data() + written_, pending_.size() - written_);
        if (count > 0) {
            written_ += static_cast<std::size_t>(count);
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return 0;
        // A write that returns zero counts as EIO.
        const int error = count < 0 && errno != 0 ? errno : EIO;
        pending_.clear();
        written_ = 0;
        return error;
    }
    pending_.clear();
    written_ = 0;
    return 0;
}

int PtyInputWriter::ensureWriterLocked() {
    if (writer_.joinable())
        return 0;
    UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake)
        return errno;
    wake_ = std::move(wake);
    try {
        writer_ = std::thread([this] { runWriter(); });
    } catch (const std::system_error& error) {
        return error.code().value() ? error.code().value() : EAGAIN;
    }
    return 0;
}

void PtyInputWriter::wakeWriter() const {
    const std::uint64_t one = 1;
    // Adds 1 to the eventfd's counter, which makes it readable and ends the writer's poll.
    [[maybe_unused]] const ssize_t ignored = ::write(wake_.get(), &one, sizeof one);
}

void PtyInputWriter::runWriter() {
    for (;;) {
        bool hasPending = false;
        {
            MutexLock lock(mutex_);
            if (stopping_)
                return;
            hasPending = written_ < pending_.size();
        }
        // poll ignores a negative descriptor, so with nothing waiting only the wake event ends the
        // wait.
        pollfd watched[2] = {{wake_.get(), POLLIN, 0}, {hasPending ? master_ : -1, POLLOUT, 0}};
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (watched[0].revents & POLLIN) {
            std::uint64_t count = 0;
            // Reading resets the counter, so the next poll blocks again.
            [[maybe_unused]] const ssize_t ignored = ::read(wake_.get(), &count, sizeof count);
        }
        // Any event on the master, an error or hang-up included, leads to a flush; a refused write
        // then drops what waits.
        if (watched[1].revents != 0) {
            MutexLock lock(mutex_);
            flushLocked();
        }
    }
}

} // namespace ploverkit
