#include "Ploverkit/model/PreferencesFileHousekeeping.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace ploverkit {

namespace {

// How often a lock that another copy holds is tried again while a caller may wait.
constexpr auto kLockRetryInterval = std::chrono::milliseconds(10);

QByteArray nativePath(const QString& path) {
    return QFile::encodeName(path);
}

} // namespace

// `O_NOFOLLOW` makes the open fail when the lock name is a symbolic link. When the open fails, the
// empty result has `heldElsewhere` false.
PreferencesLock lockPreferencesFile(const QString& filePath, std::chrono::milliseconds patience) {
    UniqueFd fd(::open(nativePath(filePath + QStringLiteral(".lock")).constData(),
                       O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600));
    if (!fd)
        return {};
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        // `LOCK_NB` returns at once with `EWOULDBLOCK` instead of blocking, so the loop below
        // stays in charge of the deadline.
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0)
            return {std::move(fd), false};
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return {};
        // With zero patience the deadline is the start time, so one failed try reports the lock as
        // held elsewhere.
        if (std::chrono::steady_clock::now() >= deadline)
            return {UniqueFd(), true};
        std::this_thread::sleep_for(kLockRetryInterval);
    }
}

void removeStaleTemporaries(const QString& filePath) {
    const QFileInfo file(filePath);
    const QString prefix = QLatin1Char('.') + file.fileName() + QStringLiteral(".tmp-");
    const QDir folder(file.path());
    const QStringList names =
        folder.entryList({prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System);
    // `lstat` looks at the entry itself, so a link is judged as a link and is not followed to its
    // target.
    for (const QString& name : names) {
        // Only our own regular files; a link or anything of another user stays.
        const QByteArray path = nativePath(folder.filePath(name));
        struct stat info {};
        if (::lstat(path.constData(), &info) == 0 && S_ISREG(info.st_mode) &&
            info.st_uid == ::geteuid())
            (void)::unlink(path.constData());
    }
}

// `base` has second resolution. A second unusable file in the same second gets `-2`, then `-3`,
// and so on up to `-100`.
std::optional<QString> movePreferencesFileAside(const QString& filePath, const QDateTime& now) {
    const QString base = filePath + QStringLiteral(".corrupt-") +
                         now.toUTC().toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    std::optional<QString> moved;
    for (int attempt = 1; attempt <= 100 && !moved; ++attempt) {
        const QString aside =
            attempt == 1 ? base : base + QLatin1Char('-') + QString::number(attempt);
        // `RENAME_NOREPLACE` fails with `EEXIST` rather than overwrite an existing copy, which
        // moves on to the next suffix. Any other error (the file is gone, the folder is read-only)
        // ends the move.
        if (::renameat2(AT_FDCWD, nativePath(filePath).constData(), AT_FDCWD,
                        nativePath(aside).constData(), RENAME_NOREPLACE) == 0)
            moved = aside;
        else if (errno != EEXIST)
            return std::nullopt;
    }
    if (!moved)
        return std::nullopt;

    // Names sort by their date, so the oldest copies come first.
    const QFileInfo file(filePath);
    const QDir folder(file.path());
    QStringList copies = folder.entryList({file.fileName() + QStringLiteral(".corrupt-*")},
                                          QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    std::sort(copies.begin(), copies.end());
    // Removes all but the last kCorruptCopiesKept names. With 7 copies and 5 kept, i = 0 and 1 are
    // removed, and the loop stops at i = 2 because 2 + 5 < 7 fails.
    for (qsizetype i = 0; i + kCorruptCopiesKept < copies.size(); ++i)
        (void)::unlink(nativePath(folder.filePath(copies[i])).constData());
    return moved;
}

} // namespace ploverkit
