// This folder's preferences, read again after another copy of the application changed them.
#include "Ploverkit/model/PreferencesStore.h"
#include "Ploverkit/model/ProjectWorkspace.h"

namespace ploverkit {

void ProjectWorkspace::takeStoredPreferences() {
    const auto hidden =
        preferences_.stringListEntry(preferenceKeys::hiddenScriptsByProject, folderURL_);
    hiddenScriptIDs_ = hidden ? QSet<QString>(hidden->begin(), hidden->end()) : QSet<QString>{};
    customScriptOrderIDs_ =
        preferences_.stringListEntry(preferenceKeys::scriptOrderByProject, folderURL_)
            .value_or(QStringList{});
    // A script hidden elsewhere doesn't stay selected here, as when it is hidden here.
    if (selectedScriptID_ && hiddenScriptIDs_.contains(*selectedScriptID_))
        selectedScriptID_ = firstVisibleScriptID();
    // The manager chosen by hand is read on every call; choosing one elsewhere settles (and
    // clearing it raises again) the question this project's banner asks.
    applyManagerWarning();
    Q_EMIT changed();
}

} // namespace ploverkit
