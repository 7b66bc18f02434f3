#pragma once

#include <QByteArray>
#include <QList>
#include <QLoggingCategory>
#include <QTimer>
#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <sys/types.h>

namespace ploverkit {

// Follows files and folders by looking at them now and then, for where the system's file
// notification can't be had: at each look, a path whose identity (device and inode, after
// symbolic links), size or modification time differs from the look before, or that came or
// went, counts as a change. A folder's own time changes as entries are added, removed or
// renamed in it. The handler runs on the creating thread, at most once per look, and may
// destroy the watch.
class PollingFileWatch {
public:
    static constexpr std::chrono::milliseconds kInterval = std::chrono::seconds(2);

    PollingFileWatch(QList<QByteArray> paths, std::function<void()> onChange,
                     std::chrono::milliseconds interval = kInterval);

    // For where the system's file notification ran out (InotifyHub::isOutOfResources of
    // `error`): warns once in `category` that "Ploverkit can't watch <watched>: <why>. It
    // looks at <lookedAt> every <interval> instead.", and returns the watch that looks.
    static std::unique_ptr<PollingFileWatch> instead(QMessageLogger::CategoryFunction category,
                                                     const QByteArray& watched, int error,
                                                     const char* lookedAt, QList<QByteArray> paths,
                                                     std::function<void()> onChange);

    PollingFileWatch(const PollingFileWatch&) = delete;
    PollingFileWatch& operator=(const PollingFileWatch&) = delete;

private:
    struct Stamp {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified{};
        bool operator==(const Stamp& other) const;
    };
    static std::optional<Stamp> stampOf(const QByteArray& path);
    void look();

    const QList<QByteArray> paths_;
    std::function<void()> onChange_;
    QList<std::optional<Stamp>> stamps_;
    QTimer timer_;
};

} // namespace ploverkit
