#include "Ploverkit/projects/PollingFileWatch.h"

#include <sys/stat.h>
#include <utility>

namespace ploverkit {

bool PollingFileWatch::Stamp::operator==(const Stamp& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

PollingFileWatch::PollingFileWatch(QList<QByteArray> paths, std::function<void()> onChange,
                                   std::chrono::milliseconds interval)
    : paths_(std::move(paths))
    , onChange_(std::move(onChange)) {
    for (const QByteArray& path : paths_)
        stamps_.append(stampOf(path));
    timer_.setInterval(interval);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { look(); });
    timer_.start();
}

std::optional<PollingFileWatch::Stamp> PollingFileWatch::stampOf(const QByteArray& path) {
    struct stat status {};
    if (::stat(path.constData(), &status) != 0)
        return std::nullopt;
    return Stamp{status.st_dev, status.st_ino, status.st_size, status.st_mtim};
}

void PollingFileWatch::look() {
    bool changed = false;
    for (qsizetype i = 0; i < paths_.size(); ++i) {
        std::optional<Stamp> now = stampOf(paths_[i]);
        if (now != stamps_[i]) {
            stamps_[i] = std::move(now);
            changed = true;
        }
    }
    // Last, because the handler may destroy this watch.
    if (changed && onChange_) {
        const std::function<void()> handler = onChange_;
        handler();
    }
}

} // namespace ploverkit
