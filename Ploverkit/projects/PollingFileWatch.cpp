/*
 * Polls a fixed list of paths on a QTimer. The constructor stamps each path with stat, and each
 * timeout stamps them all again. Any difference counts as a change, including a path that came or
 * went (it then has no stamp), and a look with any change calls the handler once. instead() logs
 * the fallback warning and builds a watch with the default interval.
 */
#include "Ploverkit/projects/PollingFileWatch.h"

#include "Ploverkit/projects/InotifyHub.h"

#include <sys/stat.h>
#include <utility>

namespace ploverkit {

// Identity, size and modification time down to the nanosecond; any differing field counts as a
// change.
bool PollingFileWatch::Stamp::operator==(const Stamp& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

PollingFileWatch::PollingFileWatch(QList<QByteArray> paths, std::function<void()> onChange,
                                   std::chrono::milliseconds interval)
    : paths_(std::move(paths))
    , onChange_(std::move(onChange)) {
    // Starting stamps, so the first look reports only what changed after construction; stamps_
    // stays index-aligned with paths_.
    for (const QByteArray& path : paths_)
        stamps_.append(stampOf(path));
    timer_.setInterval(interval);
    // With the timer as the context object, the connection ends with this watch, so no look runs
    // after destruction.
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { look(); });
    timer_.start();
}

std::unique_ptr<PollingFileWatch>
PollingFileWatch::instead(QMessageLogger::CategoryFunction category, const QByteArray& watched,
                          int error, const char* lookedAt, QList<QByteArray> paths,
                          std::function<void()> onChange) {
    // The warning gives the interval in whole seconds.
    static_assert(kInterval % std::chrono::seconds(1) == std::chrono::milliseconds::zero());
    // With kInterval at two seconds this is 2.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(kInterval).count();
    qCWarning(category, "Ploverkit can't watch %s: %s. It looks at %s every %lld seconds instead.",
              watched.constData(), InotifyHub::errorText(error), lookedAt,
              static_cast<long long>(seconds));
    return std::make_unique<PollingFileWatch>(std::move(paths), std::move(onChange));
}

std::optional<PollingFileWatch::Stamp> PollingFileWatch::stampOf(const QByteArray& path) {
    struct stat status {};
    // Any stat failure gives no stamp, so a path vanishing, and later returning, each differ from
    // the stamp before.
    if (::stat(path.constData(), &status) != 0)
        return std::nullopt;
    return Stamp{status.st_dev, status.st_ino, status.st_size, status.st_mtim};
}

void PollingFileWatch::look() {
    bool changed = false;
    for (qsizetype i = 0; i < paths_.size(); ++i) {
        std::optional<Stamp> now = stampOf(paths_[i]);
        // Every stamp is updated before the handler runs, so several changed paths in one look
        // give a single call.
        if (now != stamps_[i]) {
            stamps_[i] = std::move(now);
            changed = true;
        }
    }
    // Last, because the handler may destroy this watch.
    if (changed && onChange_) {
        // A copy keeps the callable alive even when the call destroys this watch and its
        // onChange_.
        const std::function<void()> handler = onChange_;
        handler();
    }
}

} // namespace ploverkit
