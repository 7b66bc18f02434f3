#pragma once

#include "Ploverkit/projects/InotifyHub.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace ploverkit {

class PollingFileWatch;

// Reports changes of a project folder's own entries: a file created, deleted or renamed in
// it (as when an editor saves package.json by renaming a new file over it), and the folder
// itself being renamed or deleted; and package.json written in place (npm pkg set, an editor
// that saves in place), also through a symbolic link. Other files written in place do not
// count. The handler runs on the thread that created the watcher (the main thread), once
// per event or look; debouncing is left to the caller.
//
// Built on the application's one inotify instance (`InotifyHub`). When the system's inotify
// instances or watches are used up, the watcher follows the folder and its package.json by
// looking at them every two seconds instead, and says so once in the log.
class ProjectDirectoryWatcher {
public:
    // Starts watching at once. When the folder cannot be watched (it is missing, say) the
    // watcher stays silent.
    ProjectDirectoryWatcher(const QString& folder, std::function<void()> onChange);
    // The same on a hub of the caller's choice.
    ProjectDirectoryWatcher(const QString& folder, std::function<void()> onChange,
                            std::shared_ptr<InotifyHub> hub);
    ~ProjectDirectoryWatcher();

    ProjectDirectoryWatcher(const ProjectDirectoryWatcher&) = delete;
    ProjectDirectoryWatcher& operator=(const ProjectDirectoryWatcher&) = delete;

    // Stops watching and lets go of the inotify instance; nothing is reported afterwards.
    void cancel();

    // Whether changes reach the watcher, through inotify or by looking.
    bool isWatching() const { return folderWatch_ || polling_; }
    // Whether it follows the folder by looking, inotify being out of reach.
    bool isPolling() const { return polling_ != nullptr; }

private:
    void handleEvent(const InotifyHub::Event& event, bool ofFolder);
    // Watches the file now at package.json, which an event may just have replaced.
    void watchPackageFile();
    void pollInstead(int error);
    void reportChange();

    std::function<void()> onChange_;
    QByteArray folder_;
    std::shared_ptr<InotifyHub> hub_;
    InotifyHub::Watch folderWatch_;
    InotifyHub::Watch packageWatch_;
    std::unique_ptr<PollingFileWatch> polling_;
};

} // namespace ploverkit
