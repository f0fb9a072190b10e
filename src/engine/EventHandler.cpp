/*
 * Workers queue event records, and one dispatcher thread hands them one at a time to the main
 * thread, where their handlers run. A record moves from FQueue to FCurrent under FLock, so a sink
 * being destroyed can find it in either place. A done record is held back until its worker has
 * parked, and its delivery clears older records of that sink first. The dispatcher is created for
 * the first user and destroyed with the last.
 */
#include "EventHandler.h"

#include "AuThread.h"
#include "MainThreadCall.h"

#include <chrono>

using namespace std::chrono_literals;

namespace {

// Guards userCount and the creation and removal of the handler; readers go through the atomic
// pointer without it.
std::mutex moduleLock;
std::atomic<TEventHandler*> eventHandler{nullptr};
int32_t userCount = 0;

} // namespace

// Null while there are no users.
TEventHandler* EventHandler() {
    return eventHandler.load(std::memory_order_acquire);
}

void AcquireEventHandler() {
    std::lock_guard lock(moduleLock);
    // The count rises only after construction, so a constructor that throws leaves it at zero and
    // the next caller tries again.
    if (userCount == 0) eventHandler.store(new TEventHandler, std::memory_order_release);
    ++userCount;
}

void ReleaseEventHandler() {
    TEventHandler* ending = nullptr;
    {
        std::lock_guard lock(moduleLock);
        if (userCount == 0) return;
        if (--userCount == 0) ending = eventHandler.exchange(nullptr, std::memory_order_acq_rel);
    }
    // Deleted outside moduleLock: the destructor services main-thread calls, and a handler run
    // there may itself acquire or release.
    delete ending;
}

TEventHandler::TEventHandler()
    : FWake(TNamedEvent::Open("mainevent")), FThread([this] { Execute(); }) {}

TEventHandler::~TEventHandler() {
    FTerminated.store(true, std::memory_order_release);
    FWake->Set();
    // The dispatcher may be blocked in a main-thread call: keep servicing until it has ended.
    while (!FFinished.load(std::memory_order_acquire)) {
        if (!ServiceMainThreadCalls()) std::this_thread::sleep_for(1ms);
    }
    FThread.join();
}

void TEventHandler::Post(std::unique_ptr<TQueuedEvent> record) {
    {
        std::lock_guard lock(FLock);
        // Muting is checked under the same lock that MuteSink takes, so once MuteSink returns no
        // new record of that sink gets in. Records queued earlier stay.
        if (record->Sender != FMutedSink) FQueue.push_back(std::move(record));
    }
    FWake->Set();
}

void TEventHandler::PostProgress(TAuComponent* Sender, const TNotifyEvent& Handler, uint64_t Run) {
    Post(
        std::make_unique<TQueuedEvent>(TQueuedEvent{ekProgress, Sender, Handler, nullptr, 0, Run}));
}

// The park count is taken at posting time, so WaitForWorkerToPark can tell a later park from one
// that happened before the event.
void TEventHandler::PostDone(TAuComponent* Sender, TAuThread* WorkerThread,
                             const TNotifyEvent& Handler, uint64_t Run) {
    Post(std::make_unique<TQueuedEvent>(
        TQueuedEvent{ekDone, Sender, Handler, WorkerThread, WorkerThread->ParkCount(), Run}));
}

void TEventHandler::PostError(TAuComponent* Sender, const TNotifyEvent& Handler, uint64_t Run) {
    Post(std::make_unique<TQueuedEvent>(TQueuedEvent{ekError, Sender, Handler, nullptr, 0, Run}));
}

void TEventHandler::DiscardEventsOf(TAuComponent* Sender) {
    std::lock_guard lock(FLock);
    std::erase_if(FQueue, [Sender](const auto& record) { return record->Sender == Sender; });
}

// With UpToRun 5, records of runs 4 and 5 go and those of run 6 stay.
void TEventHandler::DiscardRunsOf(TAuComponent* Sender, uint64_t UpToRun) {
    std::lock_guard lock(FLock);
    std::erase_if(FQueue, [Sender, UpToRun](const auto& record) {
        return record->Sender == Sender && record->Run <= UpToRun;
    });
}

// There is one slot: muting a second sink unmutes the first.
void TEventHandler::MuteSink(TAuComponent* Sink) {
    std::lock_guard lock(FLock);
    FMutedSink = Sink;
}

void TEventHandler::UnmuteSinks() {
    std::lock_guard lock(FLock);
    FMutedSink = nullptr;
}

void TEventHandler::ForgetSink(TAuComponent* Sink) {
    std::lock_guard lock(FLock);
    std::erase_if(FQueue, [Sink](const auto& record) { return record->Sender == Sink; });
    // The dispatcher is using this record, so it is flagged rather than freed; WaitForWorkerToPark
    // and Deliver check the flag under FLock.
    if (FCurrent && FCurrent->Sender == Sink) FCurrentCancelled = true;
}

size_t TEventHandler::QueuedCount() {
    std::lock_guard lock(FLock);
    return FQueue.size();
}

bool TEventHandler::WaitForWorkerToPark(const TQueuedEvent& record) {
    while (!FTerminated.load(std::memory_order_acquire)) {
        {
            // Under the lock: a sink being destroyed cancels the record before its worker goes.
            std::lock_guard lock(FLock);
            if (FCurrentCancelled) return false;
            if (record.WorkerThread->HasParkedSince(record.WorkerParkCount)) return true;
        }
        // Sleeping without the lock lets workers post and ForgetSink cancel between polls.
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

void TEventHandler::Deliver() {
    MainThreadCall([this] {
        TAuComponent* sender = nullptr;
        TNotifyEvent handler;
        uint64_t run = 0;
        {
            // The fields are copied out so the handler runs without FLock, which is not recursive
            // and which a handler takes when it discards or mutes events.
            std::lock_guard lock(FLock);
            if (FCurrentCancelled || !FCurrent) return;
            sender = FCurrent->Sender;
            handler = FCurrent->Handler;
            run = FCurrent->Run;
        }
        if (!handler) return;
        // Handlers may deliver nested events (a Stop(false) services main-thread calls).
        const uint64_t outer = FDeliveredRun;
        FDeliveredRun = run;
        try {
            handler(sender);
        } catch (...) {
            FDeliveredRun = outer;
            throw;
        }
        FDeliveredRun = outer;
    });
}

void TEventHandler::Execute() {
    while (!FTerminated.load(std::memory_order_acquire)) {
        for (;;) {
            {
                std::lock_guard lock(FLock);
                if (FQueue.empty()) break;
                // Only this thread replaces FCurrent, so it may read the pointer below without the
                // lock.
                FCurrent = std::move(FQueue.front());
                FQueue.pop_front();
                FCurrentCancelled = false;
            }
            bool deliver = true;
            if (FCurrent->Kind == ekDone) {
                deliver = WaitForWorkerToPark(*FCurrent);
                // Nothing of that run (or an earlier one) that is still queued may arrive after
                // its OnDone; a later run's records are that run's own and stay.
                if (deliver) DiscardRunsOf(FCurrent->Sender, FCurrent->Run);
            }
            // After termination the remaining records are still taken off the queue, but none is
            // delivered.
            if (deliver && !FTerminated.load(std::memory_order_acquire)) Deliver();
            std::lock_guard lock(FLock);
            FCurrent.reset();
        }
        // The timeout bounds how long a change can go unnoticed without a signal.
        FWake->WaitFor(100ms);
    }
    FFinished.store(true, std::memory_order_release);
}
