#pragma once

#include "Ploverkit/base/UniqueFd.h"

#include <QDateTime>
#include <QString>
#include <chrono>
#include <optional>

namespace ploverkit {

// The lock that makes each read-change-write of the preferences file one step for every
// copy of the application sharing it: an exclusive `flock` on `<file>.lock` beside it, held
// while `fd` lives. The lock is tried for `patience` at most (once with none), never waited
// for without bound: a copy stopped while it saves, or any program, may hold it for ever.
// `heldElsewhere` tells a lock that stayed taken; an invalid descriptor without it means the
// lock file cannot be opened (a read-only folder), and the caller goes on without it.
struct PreferencesLock {
    UniqueFd fd;
    bool heldElsewhere = false;
};
PreferencesLock lockPreferencesFile(const QString& filePath,
                                    std::chrono::milliseconds patience = {});

// Removes the temporaries an interrupted save of `filePath` left beside it (the atomic
// replace writes `.<name>.tmp-<number>` first). Call with the lock held: every save runs
// under it, so any temporary found then is stale.
void removeStaleTemporaries(const QString& filePath);

// Moves an unusable preferences file aside to `<file>.corrupt-<date>`, never over an earlier
// copy, and keeps only the newest `kCorruptCopiesKept` copies. Gives the new name, or none
// when the file could not be moved.
inline constexpr int kCorruptCopiesKept = 5;
std::optional<QString>
movePreferencesFileAside(const QString& filePath,
                         const QDateTime& now = QDateTime::currentDateTimeUtc());

} // namespace ploverkit
