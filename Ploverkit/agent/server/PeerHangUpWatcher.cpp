/*
 * Runs one thread that polls every watched descriptor together with an eventfd and passes each
 * hang-up to its callback. watch(), unwatch() and stop() change the map under mutex_ and write the
 * eventfd, so the thread rebuilds its poll set from the map each round and rechecks tickets under
 * the lock before reporting.
 */
#include "Ploverkit/agent/server/PeerHangUpWatcher.h"

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

namespace ploverkit {

PeerHangUpWatcher::PeerHangUpWatcher()
    : wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    // When wakeFd_ tests false no thread starts; watch() then stores nothing, since thread_ is not
    // joinable.
    if (wakeFd_)
        thread_ = std::thread([this] { run(); });
}

PeerHangUpWatcher::~PeerHangUpWatcher() {
    stop();
}

PeerHangUpWatcher::Ticket PeerHangUpWatcher::watch(int fd, std::shared_ptr<const void> owner,
                                                   std::function<void()> hungUp) {
    MutexLock lock(mutex_);
    // The ticket advances even after stop(); such a ticket names no watch, and unwatch() of it
    // does nothing.
    const Ticket ticket = nextTicket_++;
    if (!stopped_ && thread_.joinable()) {
        watches_.emplace(ticket, Watch{fd, std::move(owner), std::move(hungUp)});
        wake();
    }
    return ticket;
}

void PeerHangUpWatcher::unwatch(Ticket ticket) {
    MutexLock lock(mutex_);
    if (watches_.erase(ticket) != 0)
        wake(); // the poll under way may hold the last reference to the connection
}

void PeerHangUpWatcher::stop() {
    {
        MutexLock lock(mutex_);
        if (stopped_)
            return;
        stopped_ = true;
        watches_.clear();
        wake();
    }
    if (thread_.joinable())
        thread_.join();
}

void PeerHangUpWatcher::wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeFd_.get(), &one, sizeof one);
}

void PeerHangUpWatcher::run() {
    for (;;) {
        // The round's own references keep every watched descriptor open until the poll
        // has returned, so a number closed and reused meanwhile is never reported.
        std::vector<pollfd> polled{{wakeFd_.get(), POLLIN, 0}};
        std::vector<std::pair<Ticket, std::shared_ptr<const void>>> round;
        {
            MutexLock lock(mutex_);
            if (stopped_)
                return;
            for (const auto& [ticket, watch] : watches_) {
                // No events asked for: only a hang-up or an error is reported.
                polled.push_back({watch.fd, 0, 0});
                round.emplace_back(ticket, watch.owner);
            }
        }
        // With a timeout of -1 this waits until a watched descriptor reports or wake() writes the
        // eventfd.
        if (::poll(polled.data(), polled.size(), -1) < 0) {
            if (errno == EINTR || errno == ENOMEM)
                continue;
            return;
        }
        // Reading resets the eventfd's counter; left unread, it would keep poll() returning at
        // once.
        if (polled[0].revents != 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t got = ::read(wakeFd_.get(), &count, sizeof count);
        }
        std::vector<std::function<void()>> reports;
        {
            MutexLock lock(mutex_);
            for (std::size_t index = 1; index < polled.size(); ++index) {
                if ((polled[index].revents & (POLLHUP | POLLERR | POLLNVAL)) == 0)
                    continue;
                // The watch may have ended while poll() ran; its ticket is then gone and nothing
                // is reported.
                const auto found = watches_.find(round[index - 1].first);
                if (found == watches_.end())
                    continue;
                // Moving the callback out and erasing the watch makes it run at most once.
                reports.push_back(std::move(found->second.hungUp));
                watches_.erase(found);
            }
        }
        // Callbacks run after the lock is released, so they may call watch() or unwatch().
        for (auto& report : reports)
            if (report)
                report();
    }
}

} // namespace ploverkit
