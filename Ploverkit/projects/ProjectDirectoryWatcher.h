#pragma once

#include "Ploverkit/base/UniqueFd.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace ploverkit {

// Reports changes of a project folder's own entries: a file created, deleted or renamed in
// it (as when an editor saves package.json by renaming a new file over it), and the folder
// itself being renamed or deleted; and package.json written in place (npm pkg set, an editor
// that saves in place), also through a symbolic link. Other files written in place do not
// count. Built on inotify; the handler runs on the thread that created the watcher (the main
// thread), once per batch of events. Debouncing is left to the caller.
class ProjectDirectoryWatcher {
public:
    // Starts watching at once. When the folder cannot be watched the watcher stays silent.
    ProjectDirectoryWatcher(const QString& folder, std::function<void()> onChange);
    ~ProjectDirectoryWatcher();

    ProjectDirectoryWatcher(const ProjectDirectoryWatcher&) = delete;
    ProjectDirectoryWatcher& operator=(const ProjectDirectoryWatcher&) = delete;

    // Stops watching and closes the descriptor; nothing is reported afterwards.
    void cancel();

    bool isWatching() const { return descriptor_.isValid(); }
    // The inotify descriptor, -1 when not watching.
    int descriptor() const { return descriptor_.get(); }

private:
    void drainEvents();
    // Watches the file now at package.json, which an event may just have replaced.
    void watchPackageFile();

    std::function<void()> onChange_;
    QByteArray folder_;
    int folderWatch_ = -1;
    UniqueFd descriptor_;
    std::unique_ptr<QSocketNotifier> source_;
};

} // namespace ploverkit
