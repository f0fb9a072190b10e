#include "AuOutput.h"

#include "AuException.h"
#include "AuThread.h"
#include "EventHandler.h"
#include "MainThreadCall.h"

#include <cmath>
#include <exception>
#include <thread>

using namespace std::chrono_literals;

namespace {

std::atomic<int64_t> handshakeTimeoutMs{10000};

std::string CurrentErrorText() {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

} // namespace

void TAuOutput::SetHandshakeTimeout(std::chrono::milliseconds timeout) {
    handshakeTimeoutMs.store(timeout.count());
}

std::chrono::milliseconds TAuOutput::HandshakeTimeout() {
    return std::chrono::milliseconds(handshakeTimeoutMs.load());
}

TAuOutput::TAuOutput(std::string name) : TAuComponent(std::move(name)) {
    AcquireEventHandler();
    FThread = std::make_unique<TAuThread>(this);
}

TAuOutput::~TAuOutput() {
    ShutdownWorker();
    if (auto* input = Input()) input->RemoveObserver(this);
    ReleaseEventHandler();
}

void TAuOutput::ShutdownWorker() {
    if (!FThread) return;
    Stop(false);
    if (auto* dispatcher = EventHandler()) dispatcher->ForgetSink(this);
    FThread.reset();
}

void TAuOutput::Run() {
    SetThreadErrorText({});
    if (Running()) throw EAuException("Component is Busy");
    if (!Input()) throw EAuException("Input is not assigned");
    if (!FThread) return;
    // Winding up only posts OnDone and sets RunEnded, neither of which waits for this thread:
    // a short wait. Without it, a Stop(false) of the new run could be satisfied by the old
    // run's RunEnded, and the old run's events could not be told from the new one's.
    while (!FThread->IsParked())
        std::this_thread::yield();
    FRunNumber.fetch_add(1, std::memory_order_acq_rel);
    FThread->StopRequested.store(false, std::memory_order_release);
    // A pause asked for after this Run, while the worker still starts the run, must hold: stale
    // requests are dropped here rather than by the worker.
    FThread->PauseRequested.store(false, std::memory_order_release);
    // Busy from here on, not only once the worker has started: a Status poll or a Stop that
    // follows at once must see the run.
    FRunning.store(true, std::memory_order_release);
    FThread->Wake();
}

void TAuOutput::Stop(bool Async) {
    if (!FThread) return;
    TAuThread& thread = *FThread;
    thread.NotifyDone.store(Async, std::memory_order_release);
    thread.RunEnded.store(false, std::memory_order_release);
    thread.StopRequested.store(true, std::memory_order_release);
    if (thread.IsPaused.load(std::memory_order_acquire))
        thread.PauseRequested.store(false, std::memory_order_release);
    if (Running())
        if (TAuInput* input = Input()) input->Drain();
    if (Async) return;

    TEventHandler* dispatcher = EventHandler();
    dispatcher->MuteSink(this);
    dispatcher->DiscardEventsOf(this);
    while (!thread.IsParked() && !thread.RunEnded.load(std::memory_order_acquire)) {
        const int32_t delay = thread.StepDelay.load();
        if (delay > 5) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        if (!ServiceMainThreadCalls()) std::this_thread::yield();
    }
    dispatcher->UnmuteSinks();
    thread.NotifyDone.store(true, std::memory_order_release);
}

void TAuOutput::Pause() {
    TAuInput* input = Input();
    if (!input) throw EAuException("Input is not assigned.");
    if (!Running() || !FThread) return;
    FThread->PauseRequested.store(true, std::memory_order_release);
    FThread->PauseSignal->WaitFor(HandshakeTimeout());
    input->Pause();
}

void TAuOutput::Resume() {
    if (!Running() || !FThread) return;
    if (auto* input = Input()) input->Resume();
    FThread->PauseRequested.store(false, std::memory_order_release);
    FThread->PauseSignal->WaitFor(HandshakeTimeout());
}

TOutputStatus TAuOutput::Status() const {
    if (!Running()) return osIdle;
    if (FThread && FThread->IsPaused.load(std::memory_order_acquire)) return osPaused;
    return osBusy;
}

void TAuOutput::SetThreadPriority(TThreadPriority priority) {
    if (FThread) FThread->SetPriority(priority);
}

int32_t TAuOutput::StepDelay() const {
    return FThread ? FThread->StepDelay.load() : 0;
}

void TAuOutput::SetStepDelay(int32_t milliseconds) {
    if (FThread) FThread->StepDelay.store(milliseconds);
}

int32_t TAuOutput::ProgressPercent() {
    TAuInput* input = Input();
    if (!input) return 0;
    const int64_t size = input->Size();
    if (size == -1) return -1;
    if (size == 0) return 0;
    // Default rounding mode: to nearest, ties to even.
    return static_cast<int32_t>(
        std::nearbyint(static_cast<double>(input->DeliveredBytes()) / size * 100.0));
}

int32_t TAuOutput::ElapsedSeconds() {
    TAuInput* input = Input();
    if (!input) return 0;
    const int64_t second =
        int64_t(input->InBitsPerSample() / 8) * input->InChannels() * input->InSampleRate();
    if (second == 0) return 0;
    return static_cast<int32_t>(
        std::nearbyint(static_cast<double>(input->DeliveredBytes()) / second));
}

std::string TAuOutput::ThreadErrorText() const {
    std::lock_guard lock(FErrorLock);
    return FThreadErrorText;
}

void TAuOutput::SetThreadErrorText(std::string text) {
    std::lock_guard lock(FErrorLock);
    FThreadErrorText = std::move(text);
}

void TAuOutput::SetInput(TAuInput* input) {
    auto replace = [&] {
        TAuInput* old = Input();
        if (old) old->RemoveObserver(this);
        if (input) input->AddObserver(this);
        FInput.store(input, std::memory_order_release);
    };
    if (Running()) {
        Stop(false);
        replace();
        Run();
    } else {
        replace();
    }
}

void TAuOutput::InputDestroyed(TAuInput* input) {
    // Unlike SetInput, nothing is restarted: there is no input left to run on.
    if (Input() != input) return;
    if (Running()) Stop(false);
    FInput.store(nullptr, std::memory_order_release);
}

void TAuOutput::ExecuteRun(TAuThread& thread) {
    FRunning.store(true, std::memory_order_release);
    FActiveRun = FRunNumber.load(std::memory_order_acquire);
    FStoppedByRequest = false;
    bool failed = false;
    std::string error;
    try {
        StartOutput();
        FPrepared.store(true, std::memory_order_release);
        thread.IsPaused.store(false);
        thread.PauseSignal->Reset();
        bool goOn = true;
        while (!thread.StopRequested.load(std::memory_order_acquire) && goOn) {
            const int32_t delay = thread.StepDelay.load();
            if (delay > 5) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            const int32_t progress = ProgressPercent();
            if (progress != FLastProgress) {
                FLastProgress = progress;
                if (OnProgress) EventHandler()->PostProgress(this, OnProgress, FActiveRun);
            }
            // The pause state changes before the signal, so that a Pause or Resume that the
            // signal releases already reads the new Status.
            if (thread.PauseRequested.load(std::memory_order_acquire)) {
                const bool wasPaused = thread.IsPaused.exchange(true, std::memory_order_acq_rel);
                if (!wasPaused && !thread.StopRequested.load()) thread.PauseSignal->Set();
                goOn = true;
                std::this_thread::sleep_for(50ms);
            } else {
                const bool wasPaused = thread.IsPaused.exchange(false, std::memory_order_acq_rel);
                if (wasPaused && !thread.StopRequested.load()) thread.PauseSignal->Set();
                goOn = OutputStep(thread.StopRequested.load(std::memory_order_acquire));
            }
        }
        FStoppedByRequest = thread.StopRequested.load(std::memory_order_acquire);
    } catch (...) {
        failed = true;
        error = CurrentErrorText();
    }
    auto report = [&] {
        SetThreadErrorText(error);
        if (OnThreadException) EventHandler()->PostError(this, OnThreadException, FActiveRun);
    };
    if (failed) report();
    thread.StopRequested.store(false, std::memory_order_release);
    // Winding up. An error while finishing (the last write, the closing tag, putting the file on
    // the disk) is reported like any other, unless the run already failed: the first error is
    // the one that explains what happened.
    if (Running()) {
        FPrepared.store(false, std::memory_order_release);
        try {
            EndOutput();
        } catch (...) {
            if (!failed) {
                failed = true;
                error = CurrentErrorText();
                report();
            }
        }
        FRunning.store(false, std::memory_order_release);
    }
    if (thread.NotifyDone.load(std::memory_order_acquire) && OnDone)
        EventHandler()->PostDone(this, &thread, OnDone, FActiveRun);
    thread.RunEnded.store(true, std::memory_order_release);
}
