#pragma once

#include "Ploverkit/base/Expected.h"
#include "Ploverkit/base/UniqueFd.h"

#include <QByteArray>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

class QSocketNotifier;

namespace ploverkit {

// One inotify instance for the whole application. The system allows each user only a few
// instances (128 on Debian), which editors and other file watchers share, while one
// instance holds many watches; so every folder and file the application follows is one
// watch of this instance. Events are read on the main thread and handed to the watches
// they concern, in the order they came. Main thread only.
class InotifyHub : public std::enable_shared_from_this<InotifyHub> {
public:
    // One event: its inotify mask and, for an entry of a watched folder, the entry's name.
    // IN_Q_OVERFLOW reaches every watch: events were lost, anything may have changed.
    struct Event {
        std::uint32_t mask = 0;
        std::string_view name;
    };
    using Handler = std::function<void(const Event&)>;

    // A watch of one path. Removing it (destroying it) stops its events at once, also in the
    // middle of a batch being handed out; the instance closes once the last watch has gone
    // and nothing else holds the hub.
    class Watch {
    public:
        Watch() = default;
        ~Watch() { reset(); }
        Watch(Watch&& other) noexcept;
        Watch& operator=(Watch&& other) noexcept;
        Watch(const Watch&) = delete;
        Watch& operator=(const Watch&) = delete;

        explicit operator bool() const { return hub_ != nullptr; }
        void reset();

    private:
        friend class InotifyHub;
        Watch(std::shared_ptr<InotifyHub> hub, std::uint64_t id)
            : hub_(std::move(hub))
            , id_(id) {}

        std::shared_ptr<InotifyHub> hub_;
        std::uint64_t id_ = 0;
    };

    // The application's hub: the one in use, or a new one. Its instance is opened when it
    // isn't open yet, so a hub that once found the system's instances used up tries again.
    static std::shared_ptr<InotifyHub> shared();
    // A hub that watches nothing: every watch fails with `error`, as when the system has no
    // instance left.
    static std::shared_ptr<InotifyHub> unavailable(int error);

    ~InotifyHub();
    InotifyHub(const InotifyHub&) = delete;
    InotifyHub& operator=(const InotifyHub&) = delete;

    // Watches `path` for the events of `mask` (IN_ONLYDIR and IN_DONT_FOLLOW may be added).
    // Watches of one file or folder share the system's watch; each hears only its own
    // events. Fails with the errno of inotify: EMFILE or ENFILE when there is no instance,
    // ENOSPC when the system's watches are used up, ENOENT, ENOTDIR or EACCES for the path.
    Expected<Watch, int> watch(const QByteArray& path, std::uint32_t mask, Handler handler);

    // The inotify descriptor, -1 when there is none.
    int descriptor() const { return descriptor_.get(); }

    // Whether a failed watch means the system's limits are reached, so that what it would
    // have followed must be followed another way.
    static bool isOutOfResources(int error);
    // A failed watch's reason in words a person can act on: which of the system's limits
    // is reached, and the setting that raises it.
    static const char* errorText(int error);

private:
    struct Token {};

public:
    explicit InotifyHub(Token);

private:
    struct Subscription {
        int descriptor;
        std::uint32_t mask;
        Handler handler;
    };
    struct PendingEvent {
        int descriptor;
        std::uint32_t mask;
        std::string name;
    };

    void open();
    void remove(std::uint64_t id);
    void readEvents();
    void handOut(const PendingEvent& event);

    UniqueFd descriptor_;
    int openError_ = 0;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::map<std::uint64_t, Subscription> subscriptions_;
    // Watch descriptor of the system → the subscriptions that share it, oldest first.
    std::map<int, std::vector<std::uint64_t>> byDescriptor_;
    std::uint64_t nextId_ = 0;
};

} // namespace ploverkit
