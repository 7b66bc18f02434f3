#include "Ploverkit/projects/ProjectDirectoryWatcher.h"

#include "Ploverkit/projects/PollingFileWatch.h"
#include "Ploverkit/projects/ProjectsLogging.h"

#include <QFile>
#include <cstdint>
#include <string_view>
#include <sys/inotify.h>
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

QByteArray packageFilePath(const QByteArray& folder) {
    return folder + '/' + QByteArray(kPackageFileName.data(), qsizetype(kPackageFileName.size()));
}

} // namespace

ProjectDirectoryWatcher::ProjectDirectoryWatcher(const QString& folder,
                                                 std::function<void()> onChange)
    : ProjectDirectoryWatcher(folder, std::move(onChange), InotifyHub::shared()) {}

ProjectDirectoryWatcher::ProjectDirectoryWatcher(const QString& folder,
                                                 std::function<void()> onChange,
                                                 std::shared_ptr<InotifyHub> hub)
    : onChange_(std::move(onChange))
    , folder_(QFile::encodeName(folder))
    , hub_(std::move(hub)) {
    auto watch = hub_->watch(folder_, kFolderEvents,
                             [this](const InotifyHub::Event& event) { handleEvent(event, true); });
    if (!watch) {
        // A folder that is missing or not a folder stays silent; one that the system has no
        // room to watch is followed by looking.
        if (InotifyHub::isOutOfResources(watch.error()))
            pollInstead(watch.error());
        return;
    }
    folderWatch_ = std::move(watch).value();
    watchPackageFile();
}

ProjectDirectoryWatcher::~ProjectDirectoryWatcher() {
    cancel();
}

void ProjectDirectoryWatcher::cancel() {
    packageWatch_.reset();
    folderWatch_.reset();
    polling_.reset();
    // The application's inotify instance closes once no watcher holds it.
    hub_.reset();
}

void ProjectDirectoryWatcher::watchPackageFile() {
    auto watch = hub_->watch(packageFilePath(folder_), kPackageFileEvents,
                             [this](const InotifyHub::Event& event) { handleEvent(event, false); });
    if (watch) {
        // The new watch comes first: for the same file it shares the system's watch, which
        // dropping the old one first would end and begin again.
        packageWatch_ = std::move(watch).value();
    } else if (InotifyHub::isOutOfResources(watch.error())) {
        pollInstead(watch.error());
    } else {
        // A missing file is no error: the folder's events tell when one arrives.
        packageWatch_.reset();
    }
}

void ProjectDirectoryWatcher::handleEvent(const InotifyHub::Event& event, bool ofFolder) {
    const bool otherFileWritten =
        ofFolder && (event.mask & IN_CLOSE_WRITE) && event.name != kPackageFileName;
    if (otherFileWritten)
        return;
    if (folderWatch_)
        watchPackageFile();
    reportChange();
}

void ProjectDirectoryWatcher::pollInstead(int error) {
    packageWatch_.reset();
    folderWatch_.reset();
    if (polling_)
        return;
    polling_ = PollingFileWatch::instead(
        lcProjects, folder_ + " for changes", error, "the folder and its package.json",
        {folder_, packageFilePath(folder_)}, [this] { reportChange(); });
}

void ProjectDirectoryWatcher::reportChange() {
    // Last, because the handler may destroy this watcher.
    if (onChange_) {
        const std::function<void()> handler = onChange_;
        handler();
    }
}

} // namespace ploverkit
