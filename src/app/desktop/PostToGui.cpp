/*
 * Queues a callable on the receiver's thread; poster and queued call both take one shared mutex.
 */
#include "PostToGui.h"

#include <QMetaObject>
#include <QObject>

#include <mutex>

namespace {

std::mutex handOver;

} // namespace

void PostToGui(QObject* receiver, std::function<void()> call) {
    std::lock_guard handing(handOver);
    QMetaObject::invokeMethod(
        receiver,
        [call = std::move(call)] {
            { std::lock_guard handed(handOver); }
            // The mutex is released by now, so `call` may itself use PostToGui without
            // deadlocking.
            call();
        },
        Qt::QueuedConnection);
}
