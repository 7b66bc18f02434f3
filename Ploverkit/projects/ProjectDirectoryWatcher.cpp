#include "Ploverkit/projects/ProjectDirectoryWatcher.h"

#include <QFile>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdint>
#include <string_view>
#include <sys/inotify.h>
#include <unistd.h>
#include <utility>

namespace ploverkit {

namespace {

// The folder's own entries and the folder itself, and files closed after writing, of which
// only package.json counts. IN_MODIFY is left out: a write is whole once its file is closed,
// so a reload never reads a file halfway through one write.
constexpr std::uint32_t kFolderEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                        IN_DELETE_SELF | IN_MOVE_SELF | IN_CLOSE_WRITE | IN_ONLYDIR;
// package.json itself, after symbolic links, so that a linked file written elsewhere counts.
constexpr std::uint32_t kPackageFileEvents = IN_CLOSE_WRITE | IN_MOVE_SELF | IN_DELETE_SELF;
constexpr std::string_view kPackageFileName = "package.json";

} // namespace

ProjectDirectoryWatcher::ProjectDirectoryWatcher(const QString& folder,
                                                 std::function<void()> onChange)
    : onChange_(std::move(onChange))
    , folder_(QFile::encodeName(folder)) {
    UniqueFd descriptor(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
    if (!descriptor)
        return;
    folderWatch_ = ::inotify_add_watch(descriptor.get(), folder_.constData(), kFolderEvents);
    if (folderWatch_ < 0)
        return;
    descriptor_ = std::move(descriptor);
    watchPackageFile();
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

void ProjectDirectoryWatcher::watchPackageFile() {
    // A missing file is no error: the folder's events tell when one arrives. Watching the
    // same file again only renews its watch.
    const QByteArray path =
        folder_ + '/' + QByteArray(kPackageFileName.data(), qsizetype(kPackageFileName.size()));
    ::inotify_add_watch(descriptor_.get(), path.constData(), kPackageFileEvents);
}

void ProjectDirectoryWatcher::drainEvents() {
    alignas(inotify_event) char buffer[4096];
    bool sawEvent = false;
    for (;;) {
        const ssize_t count = ::read(descriptor_.get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break; // EAGAIN: drained
        for (ssize_t offset = 0; offset < count;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & IN_IGNORED)
                continue; // a watch that ended; its cause came as an event of its own
            const bool otherFileWritten =
                event->wd == folderWatch_ && (event->mask & IN_CLOSE_WRITE) &&
                std::string_view(event->len ? event->name : "") != kPackageFileName;
            if (!otherFileWritten)
                sawEvent = true;
        }
    }
    if (sawEvent && descriptor_)
        watchPackageFile();
    // Last, because the handler may destroy this watcher.
    if (sawEvent && onChange_) {
        const std::function<void()> handler = onChange_;
        handler();
    }
}

} // namespace ploverkit
