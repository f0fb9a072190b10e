#pragma once

#include "AuComponent.h"
#include "NamedEvent.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

class TAuThread;

enum TEventKind : uint8_t { ekProgress = 0, ekDone = 1, ekError = 2 };

struct TQueuedEvent {
    TEventKind Kind;
    TAuComponent* Sender;
    TNotifyEvent Handler;              // the event property's value when it was posted
    TAuThread* WorkerThread = nullptr; // ekDone only
    uint64_t WorkerParkCount = 0;      // ekDone only: the worker's park count when it posted
    uint64_t Run = 0;                  // the sink's run that posted it; 0 for other senders
};

// The process's one event dispatcher: workers post sink events, its thread delivers them one at a
// time on the main thread. The queue lock is never held while calling out.
class TEventHandler {
public:
    TEventHandler();
    // Ends the dispatcher thread; undelivered records are dropped. On the main thread it keeps
    // servicing main-thread calls meanwhile, so a delivery under way cannot hold it up.
    ~TEventHandler();
    TEventHandler(const TEventHandler&) = delete;
    TEventHandler& operator=(const TEventHandler&) = delete;

    // Called from worker threads. `Run` is the number of the sink's run that posts (0 for
    // senders that are no sink).
    void PostProgress(TAuComponent* Sender, const TNotifyEvent& Handler, uint64_t Run = 0);
    void PostDone(TAuComponent* Sender, TAuThread* WorkerThread, const TNotifyEvent& Handler,
                  uint64_t Run = 0);
    void PostError(TAuComponent* Sender, const TNotifyEvent& Handler, uint64_t Run = 0);

    // Main thread, inside a handler it delivers: the run number of the event being delivered.
    uint64_t DeliveredRun() const { return FDeliveredRun; }

    void DiscardEventsOf(TAuComponent* Sender);
    void MuteSink(TAuComponent* Sink);
    void UnmuteSinks();
    // For a sink that is being destroyed: discards its queued records and cancels the delivery
    // of the one the dispatcher may already hold, so nothing reaches a sink that is gone.
    void ForgetSink(TAuComponent* Sink);

    size_t QueuedCount();

private:
    void Post(std::unique_ptr<TQueuedEvent> record);
    void DiscardRunsOf(TAuComponent* Sender, uint64_t UpToRun);
    void Execute();
    bool WaitForWorkerToPark(const TQueuedEvent& record);
    void Deliver();

    std::mutex FLock;
    std::deque<std::unique_ptr<TQueuedEvent>> FQueue;
    std::unique_ptr<TQueuedEvent> FCurrent; // the record being delivered
    bool FCurrentCancelled = false;
    uint64_t FDeliveredRun = 0; // main thread only
    TAuComponent* FMutedSink = nullptr;
    const std::shared_ptr<TNamedEvent> FWake;
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FFinished{false};
    std::thread FThread; // last: started once everything above exists
};

// The dispatcher exists while at least one sink does: every sink acquires it when created and
// releases it when destroyed. Both are main-thread calls.
TEventHandler* EventHandler();
void AcquireEventHandler();
void ReleaseEventHandler();
