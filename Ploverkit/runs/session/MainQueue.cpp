#include "Ploverkit/runs/session/MainQueue.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QTimer>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#define PLOVERKIT_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define PLOVERKIT_THREAD_SANITIZER 1
#endif
#endif

#ifdef PLOVERKIT_THREAD_SANITIZER
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
#endif

namespace ploverkit {

namespace {

#ifdef PLOVERKIT_THREAD_SANITIZER
// Qt's event queue is built without ThreadSanitizer, so the order it gives (everything
// before a post happens before the posted work runs) is stated to the sanitizer here.
char mainQueueOrder;
#endif

} // namespace

QObject* mainQueueContext() {
    // Created on first use and moved to the application's thread, whichever thread asks.
    static QObject* const context = [] {
        auto* object = new QObject; // lives for the whole process by design
        if (auto* app = QCoreApplication::instance())
            object->moveToThread(app->thread());
        return object;
    }();
    return context;
}

void postToMainQueue(std::function<void()> work) {
    // Qt keeps a reference of its own to the posted call until invokeMethod returns here,
    // which may be after the main thread has run it: the work is moved out as it runs, so
    // it and everything it holds end on the main thread, never on the posting one.
    auto runThenEnd = [work = std::move(work)]() mutable {
#ifdef PLOVERKIT_THREAD_SANITIZER
        __tsan_acquire(&mainQueueOrder);
#endif
        std::exchange(work, nullptr)();
    };
#ifdef PLOVERKIT_THREAD_SANITIZER
    __tsan_release(&mainQueueOrder);
    // The event Qt makes and hands over is written here and read there under Qt's own lock.
    __tsan_ignore_thread_begin();
#endif
    QMetaObject::invokeMethod(mainQueueContext(), std::move(runThenEnd), Qt::QueuedConnection);
#ifdef PLOVERKIT_THREAD_SANITIZER
    __tsan_ignore_thread_end();
#endif
}

void postToMainQueueAfter(int milliseconds, std::function<void()> work) {
    postToMainQueue([milliseconds, work = std::move(work)]() mutable {
        QTimer::singleShot(milliseconds, Qt::PreciseTimer, mainQueueContext(), std::move(work));
    });
}

} // namespace ploverkit
