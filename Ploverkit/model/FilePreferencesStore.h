#pragma once

#include "Ploverkit/model/PreferencesStore.h"
#include "Ploverkit/projects/InotifyHub.h"

#include <QHash>
#include <QProcessEnvironment>
#include <memory>

class QTimer;

namespace ploverkit {

class PollingFileWatch;

// Where the preferences file lives: `$XDG_CONFIG_HOME/Ploverkit/preferences.json`, or
// `~/.config/Ploverkit/preferences.json` when XDG_CONFIG_HOME is unset, empty or relative.
QString defaultPreferencesFilePath(const QProcessEnvironment& environment);
QString defaultPreferencesFilePath();

// The preferences of the running application: one JSON object in a file that several
// copies of the application may share. Each change reads the file afresh under a lock,
// changes only its own key and replaces the file atomically, so no copy undoes another's
// settings; with watchForChangesElsewhere(), a change another copy made is taken in and
// announced through onChangedElsewhere.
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

    explicit FilePreferencesStore(QString filePath = defaultPreferencesFilePath());
    ~FilePreferencesStore() override;

    QJsonValue value(const QString& key) const override;
    void setValue(const QString& key, const QJsonValue& value) override;
    void updateValue(const QString& key,
                     const std::function<QJsonValue(const QJsonValue&)>& change) override;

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

    QString filePath_;
    QJsonObject values_;
    // The values as last announced or written by this copy; a difference from `values_` is
    // a change made elsewhere that is still to be announced.
    QJsonObject known_;
    // What this copy set but couldn't save (an undefined value: a removal). It stays in
    // effect over what the file says, and goes with the next save that succeeds.
    QHash<QString, QJsonValue> unsaved_;
    std::unique_ptr<QTimer> settle_;
    // After the timer they start, so that they go before it.
    InotifyHub::Watch folderWatch_;
    std::unique_ptr<PollingFileWatch> polling_;
};

} // namespace ploverkit
