/*
 * Runs a sink's worker thread as a loop that parks, waits for a wake and executes one run. Wake
 * and terminate requests are flags under the parking mutex, so one made during a run is still
 * found at the next Park.
 */
#include "AuThread.h"

#include "AuOutput.h"

TAuThread::TAuThread(TAuOutput* sink)
    : PauseSignal(TNamedEvent::Open("pause_event")), FSink(sink), FThread([this] { Execute(); }) {}

TAuThread::~TAuThread() {
    {
        std::lock_guard lock(FParkMutex);
        FTerminateRequested = true;
    }
    FParkCondition.notify_all();
    // The terminate flag is read only in Park, so the join also waits out a run under way.
    if (FThread.joinable()) FThread.join();
}

void TAuThread::Wake() {
    {
        std::lock_guard lock(FParkMutex);
        FWakePending = true;
    }
    FParkCondition.notify_all();
}

bool TAuThread::IsParked() {
    std::lock_guard lock(FParkMutex);
    return (FParked && !FWakePending) || FFinished;
}

bool TAuThread::HasParkedSince(uint64_t parkCount) {
    if (ParkCount() > parkCount) return true;
    std::lock_guard lock(FParkMutex);
    return FFinished;
}

void TAuThread::SetPriority(TThreadPriority priority) {
    // Stored before the thread id is read, while Execute stores the id before reading the
    // priority: a change during start-up is seen by at least one side.
    FPriority.store(priority);
    ApplyThreadPriority(FThreadId.load(), priority);
}

bool TAuThread::Park() {
    std::unique_lock lock(FParkMutex);
    FParked = true;
    FParkCount.fetch_add(1, std::memory_order_acq_rel);
    FParkCondition.wait(lock, [this] { return FWakePending || FTerminateRequested; });
    FParked = false;
    // Termination wins over a pending wake, whose run is then not started.
    if (FTerminateRequested) {
        FFinished = true;
        return false;
    }
    FWakePending = false;
    return true;
}

void TAuThread::Execute() {
    FThreadId.store(CurrentThreadId());
    ApplyThreadPriority(FThreadId.load(), FPriority.load());
    while (Park())
        FSink->ExecuteRun(*this);
}
