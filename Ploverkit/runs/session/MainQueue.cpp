#include "Ploverkit/runs/session/MainQueue.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QTimer>
#include <utility>

namespace ploverkit {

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
    QMetaObject::invokeMethod(mainQueueContext(), std::move(work), Qt::QueuedConnection);
}

void postToMainQueueAfter(int milliseconds, std::function<void()> work) {
    postToMainQueue([milliseconds, work = std::move(work)]() mutable {
        QTimer::singleShot(milliseconds, Qt::PreciseTimer, mainQueueContext(), std::move(work));
    });
}

} // namespace ploverkit
