#include "Ploverkit/projects/InotifyHub.h"

#include "Ploverkit/base/MainThread.h"

#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>
#include <utility>

namespace ploverkit {

InotifyHub::Watch::Watch(Watch&& other) noexcept
    : hub_(std::move(other.hub_))
    , id_(other.id_) {}

InotifyHub::Watch& InotifyHub::Watch::operator=(Watch&& other) noexcept {
    if (this != &other) {
        reset();
        hub_ = std::move(other.hub_);
        id_ = other.id_;
    }
    return *this;
}

void InotifyHub::Watch::reset() {
    if (const std::shared_ptr<InotifyHub> hub = std::exchange(hub_, nullptr))
        hub->remove(id_);
}

std::shared_ptr<InotifyHub> InotifyHub::shared() {
    PLOVERKIT_ASSERT_MAIN_THREAD();
    static std::weak_ptr<InotifyHub> current;
    std::shared_ptr<InotifyHub> hub = current.lock();
    if (!hub) {
        hub = std::make_shared<InotifyHub>(Token{});
        current = hub;
    }
    if (!hub->descriptor_)
        hub->open();
    return hub;
}

std::shared_ptr<InotifyHub> InotifyHub::unavailable(int error) {
    auto hub = std::make_shared<InotifyHub>(Token{});
    hub->openError_ = error;
    return hub;
}

InotifyHub::InotifyHub(Token) {}

InotifyHub::~InotifyHub() {
    // The notifier goes before the descriptor it watches.
    notifier_.reset();
}

bool InotifyHub::isOutOfResources(int error) {
    return error == EMFILE || error == ENFILE || error == ENOSPC || error == ENOMEM;
}

const char* InotifyHub::errorText(int error) {
    switch (error) {
    case EMFILE:
        return "the system's inotify instances are used up (fs.inotify.max_user_instances)";
    case ENOSPC:
        return "the system's inotify watches are used up (fs.inotify.max_user_watches)";
    default:
        return std::strerror(error);
    }
}

void InotifyHub::open() {
    UniqueFd descriptor(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
    if (!descriptor) {
        openError_ = errno;
        return;
    }
    descriptor_ = std::move(descriptor);
    openError_ = 0;
    notifier_ = std::make_unique<QSocketNotifier>(descriptor_.get(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this] { readEvents(); });
}

Expected<InotifyHub::Watch, int> InotifyHub::watch(const QByteArray& path, std::uint32_t mask,
                                                   Handler handler) {
    PLOVERKIT_ASSERT_MAIN_THREAD();
    if (!descriptor_)
        return unexpected(openError_ != 0 ? openError_ : EMFILE);
    // Several watches of one file or folder get one watch descriptor from the system, whose
    // events are the union of theirs; each subscription picks its own.
    const int descriptor =
        ::inotify_add_watch(descriptor_.get(), path.constData(), mask | IN_MASK_ADD);
    if (descriptor < 0)
        return unexpected(errno);
    const std::uint64_t id = nextId_++;
    subscriptions_.emplace(id, Subscription{descriptor, mask & IN_ALL_EVENTS, std::move(handler)});
    byDescriptor_[descriptor].push_back(id);
    return Watch(shared_from_this(), id);
}

void InotifyHub::remove(std::uint64_t id) {
    PLOVERKIT_ASSERT_MAIN_THREAD();
    const auto found = subscriptions_.find(id);
    if (found == subscriptions_.end())
        return; // its file went, and the system's watch with it
    const int descriptor = found->second.descriptor;
    subscriptions_.erase(found);
    const auto shared = byDescriptor_.find(descriptor);
    if (shared == byDescriptor_.end())
        return;
    std::erase(shared->second, id);
    if (shared->second.empty()) {
        byDescriptor_.erase(shared);
        ::inotify_rm_watch(descriptor_.get(), descriptor);
    }
}

void InotifyHub::readEvents() {
    // A handler may drop the last watch, and with it the last holder of this hub.
    const std::shared_ptr<InotifyHub> keepAlive = shared_from_this();
    // Read everything first: handlers add and remove watches as they go.
    std::vector<PendingEvent> events;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t count = ::read(descriptor_.get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break; // EAGAIN: drained
        for (ssize_t offset = 0; offset < count;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            // The name is padded with NULs to its length.
            events.push_back(
                {event->wd, event->mask, event->len ? std::string(event->name) : std::string()});
        }
    }
    for (const PendingEvent& event : events)
        handOut(event);
}

void InotifyHub::handOut(const PendingEvent& event) {
    std::vector<std::uint64_t> ids;
    if (event.mask & IN_Q_OVERFLOW) {
        for (const auto& [id, subscription] : subscriptions_)
            ids.push_back(id);
    } else if (const auto shared = byDescriptor_.find(event.descriptor);
               shared != byDescriptor_.end()) {
        ids = shared->second;
        if (event.mask & IN_IGNORED) {
            // The system ended the watch (its file or folder is gone, or a removal took
            // effect); the cause came as an event of its own.
            for (const std::uint64_t id : ids)
                subscriptions_.erase(id);
            byDescriptor_.erase(shared);
            return;
        }
    }
    for (const std::uint64_t id : ids) {
        // An earlier handler may have removed this watch.
        const auto subscription = subscriptions_.find(id);
        if (subscription == subscriptions_.end())
            continue;
        if (!(event.mask & IN_Q_OVERFLOW) && !(event.mask & subscription->second.mask))
            continue;
        // A copy: the handler may remove its own watch while it runs.
        const Handler handler = subscription->second.handler;
        handler(Event{event.mask, event.name});
    }
}

} // namespace ploverkit
