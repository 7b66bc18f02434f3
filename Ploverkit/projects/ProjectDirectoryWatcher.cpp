#include "Ploverkit/projects/ProjectDirectoryWatcher.h"

#include <QFile>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdint>
#include <sys/inotify.h>
#include <unistd.h>
#include <utility>

namespace ploverkit {

namespace {

// The folder's own entries and the folder itself; IN_MODIFY and IN_CLOSE_WRITE are left out
// so that saving a file in place does not count as a change.
constexpr std::uint32_t kWatchedEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                         IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

} // namespace

ProjectDirectoryWatcher::ProjectDirectoryWatcher(const QString& folder,
                                                 std::function<void()> onChange)
    : onChange_(std::move(onChange)) {
    UniqueFd descriptor(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
    if (!descriptor)
        return;
    if (::inotify_add_watch(descriptor.get(), QFile::encodeName(folder).constData(),
                            kWatchedEvents) < 0)
        return;
    descriptor_ = std::move(descriptor);
    source_ = std::make_unique<QSocketNotifier>(descriptor_.get(), QSocketNotifier::Read);
    QObject::connect(source_.get(), &QSocketNotifier::activated, source_.get(),
                     [this] { drainEvents(); });
}

ProjectDirectoryWatcher::~ProjectDirectoryWatcher() {
    cancel();
}

void ProjectDirectoryWatcher::cancel() {
    // The notifier goes before the descriptor it watches.
    source_.reset();
    descriptor_.reset();
}

void ProjectDirectoryWatcher::drainEvents() {
    alignas(inotify_event) char buffer[4096];
    bool sawEvent = false;
    for (;;) {
        const ssize_t count = ::read(descriptor_.get(), buffer, sizeof buffer);
        if (count > 0) {
            sawEvent = true;
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        break; // EAGAIN: drained
    }
    // Last, because the handler may destroy this watcher.
    if (sawEvent && onChange_) {
        const std::function<void()> handler = onChange_;
        handler();
    }
}

} // namespace ploverkit
