#pragma once

// Locking the compiler checks: members shared between threads name the mutex that guards
// them, and Clang (-Wthread-safety) reports a read or write of one without that mutex
// held. Under GCC the annotations are empty and the types are plain std::mutex wrappers.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

#if defined(__clang__)
#define PLOVERKIT_THREAD_ANNOTATION(attribute) __attribute__((attribute))
#else
#define PLOVERKIT_THREAD_ANNOTATION(attribute)
#endif

#define PLOVERKIT_CAPABILITY(name) PLOVERKIT_THREAD_ANNOTATION(capability(name))
#define PLOVERKIT_SCOPED_CAPABILITY PLOVERKIT_THREAD_ANNOTATION(scoped_lockable)
#define PLOVERKIT_GUARDED_BY(mutex) PLOVERKIT_THREAD_ANNOTATION(guarded_by(mutex))
#define PLOVERKIT_PT_GUARDED_BY(mutex) PLOVERKIT_THREAD_ANNOTATION(pt_guarded_by(mutex))
#define PLOVERKIT_REQUIRES(...) PLOVERKIT_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define PLOVERKIT_EXCLUDES(...) PLOVERKIT_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define PLOVERKIT_ACQUIRE(...) PLOVERKIT_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define PLOVERKIT_RELEASE(...) PLOVERKIT_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define PLOVERKIT_NO_THREAD_SAFETY_ANALYSIS PLOVERKIT_THREAD_ANNOTATION(no_thread_safety_analysis)

namespace ploverkit {

// A std::mutex the analysis knows as a lock.
class PLOVERKIT_CAPABILITY("mutex") Mutex {
public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock() PLOVERKIT_ACQUIRE() { mutex_.lock(); }
    void unlock() PLOVERKIT_RELEASE() { mutex_.unlock(); }

private:
    friend class MutexLock;
    std::mutex mutex_;
};

// Holds a Mutex for its scope. It may let go and take it again, and waits on a condition
// variable with the mutex released meanwhile and held again on return. A predicate that
// reads guarded members says so: `[&]() PLOVERKIT_REQUIRES(mutex_) { ... }`.
class PLOVERKIT_SCOPED_CAPABILITY MutexLock {
public:
    explicit MutexLock(Mutex& mutex) PLOVERKIT_ACQUIRE(mutex)
        : lock_(mutex.mutex_) {}
    ~MutexLock() PLOVERKIT_RELEASE() {}

    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

    void lock() PLOVERKIT_ACQUIRE() { lock_.lock(); }
    void unlock() PLOVERKIT_RELEASE() { lock_.unlock(); }

    void wait(std::condition_variable& condition) { condition.wait(lock_); }
    template <typename Predicate>
    void wait(std::condition_variable& condition, Predicate ready) {
        condition.wait(lock_, std::move(ready));
    }
    template <typename Rep, typename Period, typename Predicate>
    bool waitFor(std::condition_variable& condition, std::chrono::duration<Rep, Period> timeout,
                 Predicate ready) {
        return condition.wait_for(lock_, timeout, std::move(ready));
    }
    template <typename Clock, typename Duration>
    std::cv_status waitUntil(std::condition_variable& condition,
                             std::chrono::time_point<Clock, Duration> deadline) {
        return condition.wait_until(lock_, deadline);
    }
    template <typename Clock, typename Duration, typename Predicate>
    bool waitUntil(std::condition_variable& condition,
                   std::chrono::time_point<Clock, Duration> deadline, Predicate ready) {
        return condition.wait_until(lock_, deadline, std::move(ready));
    }

private:
    std::unique_lock<std::mutex> lock_;
};

} // namespace ploverkit
