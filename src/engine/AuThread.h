#pragma once

#include "NamedEvent.h"
#include "ThreadPriority.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

class TAuOutput;

// The worker of one sink. It is parked between runs; Wake starts the next run. A wake that comes
// while the worker is still winding up the previous run is kept, so no Run is ever lost.
class TAuThread {
public:
    explicit TAuThread(TAuOutput* sink);
    // Asks the worker to end, wakes it and waits until the thread has ended.
    ~TAuThread();
    TAuThread(const TAuThread&) = delete;
    TAuThread& operator=(const TAuThread&) = delete;

    void Wake();
    // Parked with no wake pending, or ended.
    bool IsParked();
    // How many times the worker has reached its parking point; read on the worker during a run,
    // it tells others when that run has been wound up completely.
    uint64_t ParkCount() const { return FParkCount.load(std::memory_order_acquire); }
    bool HasParkedSince(uint64_t parkCount);

    void SetPriority(TThreadPriority priority);

    TAuOutput* Sink() const { return FSink; }

    // Flags shared with the main thread: each written whole by one side, polled by the other.
    std::atomic<bool> NotifyDone{true};
    std::atomic<bool> RunEnded{false};
    std::atomic<bool> StopRequested{false};
    std::atomic<bool> PauseRequested{false};
    std::atomic<bool> IsPaused{false};
    std::atomic<int32_t> StepDelay{0};
    // Shared by every worker of the process, as the named event it stands for.
    const std::shared_ptr<TNamedEvent> PauseSignal;

private:
    void Execute();
    bool Park();

    TAuOutput* const FSink;
    std::mutex FParkMutex;
    std::condition_variable FParkCondition;
    bool FParked = false;
    bool FWakePending = false;
    bool FTerminateRequested = false;
    bool FFinished = false;
    std::atomic<uint64_t> FParkCount{0};
    std::atomic<pid_t> FThreadId{0};
    std::atomic<TThreadPriority> FPriority{tpNormal};
    std::thread FThread; // last: started once everything above exists
};
