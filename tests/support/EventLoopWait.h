#pragma once

// Waiting in tests whose work reaches the main thread through its event loop: queued hops,
// timers, socket notifiers, objects deleted later.
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <functional>

namespace ploverkit::test {

// Runs the event loop until `done` holds or `limit` has passed; returns whether it held.
// The default limit carries the slack of a loaded machine: it only bounds a wait that fails.
inline bool waitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
        // Objects deleted later from inside that loop go now, as they would once the
        // application's own loop got control back.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

inline bool waitUntil(const std::function<bool()>& done, int limitMilliseconds) {
    return waitUntil(done, std::chrono::milliseconds(limitMilliseconds));
}

// Runs the event loop for `duration`, so that anything due meanwhile happens.
inline void spinFor(std::chrono::milliseconds duration) {
    waitUntil([] { return false; }, duration);
}

inline void spinFor(int milliseconds) {
    spinFor(std::chrono::milliseconds(milliseconds));
}

} // namespace ploverkit::test
