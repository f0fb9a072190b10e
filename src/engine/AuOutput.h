#pragma once

#include "AuComponent.h"
#include "AuInput.h"
#include "ThreadPriority.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class TAuThread;

enum TOutputStatus { osBusy = 0, osPaused = 1, osIdle = 2 };

// Base of every sink. A sink owns one worker thread that, during a run, calls StartOutput, then
// OutputStep until it returns false or a stop arrives, then EndOutput. All public operations are
// main-thread calls; events reach the main thread through the event dispatcher.
//
// A concrete sink calls ShutdownWorker() first thing in its destructor, so that the worker is
// gone before the sink's own steps are.
class TAuOutput : public TAuComponent, private TAuInputObserver {
public:
    explicit TAuOutput(std::string name = {});
    ~TAuOutput() override;

    // Starts a run. When the worker is still winding up the previous run (it has left Running
    // but not yet parked), waits for that first: the two runs' flags and events never mix.
    void Run();
    // Async: returns at once and OnDone follows. Otherwise waits for the worker to wind up,
    // servicing main-thread calls meanwhile, and drops this sink's events of that run. Either
    // way the input is asked to drain: it hands over what it already holds without waiting for
    // more, so a stop never waits for a slow or stalled device.
    void Stop(bool Async = true);
    void Pause();
    void Resume();
    TOutputStatus Status() const;

    void SetThreadPriority(TThreadPriority priority);
    int32_t StepDelay() const;
    int32_t ProgressPercent();
    int32_t ElapsedSeconds();
    std::string ThreadErrorText() const;
    bool Running() const { return FRunning.load(std::memory_order_acquire); }
    // Counts the runs: the number the latest Run gave its run. The events a run posts carry its
    // number (TEventHandler::DeliveredRun), so a handler can tell a late event of an earlier run.
    uint64_t RunNumber() const { return FRunNumber.load(std::memory_order_acquire); }

    TAuInput* Input() const { return FInput.load(std::memory_order_acquire); }
    virtual void SetInput(TAuInput* input);

    TOutputDoneEvent OnDone;
    TOutputProgressEvent OnProgress;
    TThreadExceptionEvent OnThreadException;

    // How long Pause and Resume wait for the worker's answer (10 s; tests shorten it).
    static void SetHandshakeTimeout(std::chrono::milliseconds timeout);
    static std::chrono::milliseconds HandshakeTimeout();

    // Stops the worker for good. A concrete sink calls it first thing in its destructor; an owner
    // calls it before what the sink's callbacks reach is destroyed. Calling it again does nothing.
    void ShutdownWorker();

protected:
    // Moves one block; false ends the run. Abort: a stop arrived, return false without moving data.
    virtual bool OutputStep(bool Abort) = 0;
    virtual void StartOutput() = 0;
    virtual void EndOutput() = 0;

    bool Prepared() const { return FPrepared.load(std::memory_order_acquire); }
    // Worker only, from EndOutput: the run ended because a Stop asked it to, not by an error or
    // the end of its input. A sink may then still take what its input already holds.
    bool StoppedByRequest() const { return FStoppedByRequest; }
    // Worker only: the number of the run under way, for the events a sink posts of its own.
    uint64_t ActiveRun() const { return FActiveRun; }
    void SetStepDelay(int32_t milliseconds);

private:
    friend class TAuThread;
    void ExecuteRun(TAuThread& thread);
    void InputDestroyed(TAuInput* input) override;
    void SetThreadErrorText(std::string text);

    std::atomic<TAuInput*> FInput{nullptr};
    std::atomic<bool> FRunning{false};
    std::atomic<bool> FPrepared{false};
    std::atomic<uint64_t> FRunNumber{0};
    uint64_t FActiveRun = 0;        // worker only: the number of the run under way
    bool FStoppedByRequest = false; // worker only
    int32_t FLastProgress = 0;      // worker only
    mutable std::mutex FErrorLock;
    std::string FThreadErrorText;
    std::unique_ptr<TAuThread> FThread;
};
