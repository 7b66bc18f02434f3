#pragma once

#include "Ploverkit/model/PreferencesStore.h"

#include <QProcessEnvironment>

namespace ploverkit {

// Where the preferences file lives: `$XDG_CONFIG_HOME/Ploverkit/preferences.json`, or
// `~/.config/Ploverkit/preferences.json` when XDG_CONFIG_HOME is unset, empty or relative.
QString defaultPreferencesFilePath(const QProcessEnvironment& environment);
QString defaultPreferencesFilePath();

// The preferences of the running application: one JSON object in a file, read once when
// the store is created and written again, atomically, after every change.
//
// A file that cannot be read or parsed as a JSON object is moved aside to
// `<file>.corrupt` (so nothing is lost without a trace) and the store starts empty; the
// next change writes a clean file. Values of unexpected shapes inside a good file are
// kept as they are and read as absent.
class FilePreferencesStore final : public PreferencesStore {
public:
    explicit FilePreferencesStore(QString filePath = defaultPreferencesFilePath());

    QJsonValue value(const QString& key) const override;
    void setValue(const QString& key, const QJsonValue& value) override;

    const QString& filePath() const { return filePath_; }

private:
    void load();
    void save() const;

    QString filePath_;
    QJsonObject values_;
};

} // namespace ploverkit
