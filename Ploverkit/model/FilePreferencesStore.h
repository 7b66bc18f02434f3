#pragma once

#include "Ploverkit/model/PreferencesStore.h"
#include "Ploverkit/projects/InotifyHub.h"

#include <QHash>
#include <QProcessEnvironment>
#include <chrono>
#include <memory>
#include <vector>

class QTimer;

namespace ploverkit {

class PollingFileWatch;

// The user's settings folder: XDG_CONFIG_HOME, or `~/.config` when it is unset, empty or
// relative.
QString configFolder(const QProcessEnvironment& environment);

// Where the preferences file lives: `Ploverkit/preferences.json` in that folder.
QString defaultPreferencesFilePath(const QProcessEnvironment& environment);
QString defaultPreferencesFilePath();

// What the person is told when changes couldn't be saved to `filePath`, and why.
QString preferencesSaveFailureMessage(const QString& filePath, const QString& reason);

// The preferences of the running application: one JSON object in a file that several
// copies of the application may share. Each change reads the file afresh under a lock,
// changes only its own key and replaces the file atomically, so no copy undoes another's
// settings; with watchForChangesElsewhere(), a change another copy made is taken in and
// announced through onChangedElsewhere.
//
// A change takes effect at once; saving never waits on the caller for the lock. A change
// that can't be saved (the lock stays taken, the disk is full) stays in effect, is applied
// again to what the file holds at each later try, and goes with the next save that
// succeeds; the store tries again on its own meanwhile (on the main thread's event loop)
// and says why in saveProblem() once the lock has stayed taken for kLockPatience or the
// write failed. What is still unsaved when the store ends is tried once more then, waiting
// for the lock for kFinalLockWait at most.
//
// The file is read only when it is a regular file within kMaxFileSize. One that cannot be
// read or parsed as a JSON object is moved aside to `<file>.corrupt-<date>` (so nothing is
// lost without a trace; the newest few such copies are kept) and the store starts empty;
// the next change writes a clean file. Values of unexpected shapes inside a good file are
// kept as they are and read as absent. Temporaries of an interrupted save are removed when
// the store is created.
class FilePreferencesStore final : public PreferencesStore {
public:
    static constexpr std::size_t kMaxFileSize = 16 * 1024 * 1024;
    // How long another program may hold the lock before a save counts as failed; tries
    // within it come every kQuickRetryInterval, later ones every kRetryInterval.
    static constexpr std::chrono::milliseconds kLockPatience{1000};
    static constexpr std::chrono::milliseconds kQuickRetryInterval{20};
    static constexpr std::chrono::milliseconds kRetryInterval{2000};
    static constexpr std::chrono::milliseconds kFinalLockWait{2000};

    explicit FilePreferencesStore(QString filePath = defaultPreferencesFilePath());
    ~FilePreferencesStore() override;

    QJsonValue value(const QString& key) const override;
    void setValue(const QString& key, const QJsonValue& value) override;
    void updateValue(const QString& key,
                     const std::function<QJsonValue(const QJsonValue&)>& change) override;
    std::optional<QString> saveProblem() const override { return saveProblem_; }

    // Starts watching the file's folder for changes other copies make (on the main thread's
    // event loop), through the application's one inotify instance, or by looking at the file
    // every two seconds when the system's inotify instances or watches are used up. Creates
    // the folder when it is missing. `hub` is the inotify instance to watch through.
    void watchForChangesElsewhere(std::shared_ptr<InotifyHub> hub = InotifyHub::shared());

    const QString& filePath() const { return filePath_; }

private:
    enum class DiskState { read, missing, unusable };
    DiskState readFromDisk(QJsonObject& values, QString& problem) const;
    void moveAside(const QString& problem) const;
    void takeChangesElsewhere();
    void layUnsavedOver(QJsonObject& values) const;

    // One try to save the unsaved changes, waiting up to `lockWait` for the lock; none
    // when they were saved (or there were none), else why not.
    struct SaveFailure {
        bool lockHeldElsewhere = false;
        QString reason;
    };
    std::optional<SaveFailure> trySave(std::chrono::milliseconds lockWait);
    // Saves what is unsaved without waiting, and plans the next try when that fails.
    void save();
    void sayProblem(const QString& reason);
    void retryIn(std::chrono::milliseconds delay);

    // A change this copy made, kept until it is saved.
    struct UnsavedChange {
        QString key;
        std::function<QJsonValue(const QJsonValue&)> change;
    };

    QString filePath_;
    QJsonObject values_;
    // The values as last announced or written by this copy; a difference from `values_` is
    // a change made elsewhere that is still to be announced.
    QJsonObject known_;
    // What this copy changed but hasn't saved yet, in order. It stays in effect over what
    // the file says, and goes with the next save that succeeds.
    std::vector<UnsavedChange> unsaved_;
    std::optional<QString> saveProblem_;
    // A change came since the problem was last said.
    bool changedSinceProblemSaid_ = false;
    // Since when the lock has been found taken by the tries in a row.
    std::optional<std::chrono::steady_clock::time_point> lockTakenSince_;
    std::unique_ptr<QTimer> settle_;
    std::unique_ptr<QTimer> retry_;
    // After the timers they start, so that they go before them.
    InotifyHub::Watch folderWatch_;
    std::unique_ptr<PollingFileWatch> polling_;
};

} // namespace ploverkit
