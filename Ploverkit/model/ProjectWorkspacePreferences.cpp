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
    // The manager chosen by hand is read on every call; the views read it again now.
    Q_EMIT changed();
}

} // namespace ploverkit
