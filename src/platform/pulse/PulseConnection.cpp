/*
 * Runs one libpulse context on a threaded main loop and lets several threads share it. Connect
 * makes the context, or joins an attempt already under way, and sleeps in WaitUntil until
 * callbacks on the loop's thread signal it to look again. A generation number tells one context
 * from the next, so that subscriptions are made anew after a reconnection. Connect takes the
 * loop's lock itself, while the waiting and subscribing functions rely on the caller holding it.
 */
#include "PulseConnection.h"

#include <algorithm>
#include <stdexcept>

namespace {

bool Terminal(pa_context_state_t state) {
    return state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED;
}

void SignalFromTimer(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* mainloop) {
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(mainloop), 0);
}

// A stream let go of while it was being made: it leaves the server as soon as it can.
void EndWhenMade(pa_stream* stream, void*) {
    switch (pa_stream_get_state(stream)) {
    case PA_STREAM_READY:
        pa_stream_disconnect(stream); // TERMINATED follows
        break;
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED:
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_unref(stream);
        break;
    default:
        break;
    }
}

} // namespace

// Needs the main loop's lock. The read and write callbacks go first, as they may point at an owner
// about to be destroyed.
void EndStream(pa_stream* stream) {
    if (!stream) return;
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    pa_stream_set_write_callback(stream, nullptr, nullptr);
    switch (pa_stream_get_state(stream)) {
    case PA_STREAM_CREATING:
        // The owner's state callback is replaced by one that carries no owner, so the owner may go
        // while the server is still answering.
        pa_stream_set_state_callback(stream, &EndWhenMade, nullptr);
        return; // its reference goes when it has ended
    case PA_STREAM_READY:
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        break;
    default:
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        break;
    }
    pa_stream_unref(stream);
}

TPulseConnection& TPulseConnection::Shared() {
    // Never destroyed: streams of other static objects may still be released at exit.
    static TPulseConnection* connection = new TPulseConnection;
    return *connection;
}

TPulseConnection::TPulseConnection() {
    FMainloop = pa_threaded_mainloop_new();
    if (!FMainloop || pa_threaded_mainloop_start(FMainloop) < 0)
        throw std::runtime_error("cannot start the sound server's event loop");
}

TPulseConnection::~TPulseConnection() {
    {
        TPulseLock lock(*this);
        DropContext();
    }
    // The loop's thread needs the lock to finish, so the block above has released it before this
    // waits for that thread.
    pa_threaded_mainloop_stop(FMainloop);
    pa_threaded_mainloop_free(FMainloop);
}

void TPulseConnection::DropContext() {
    if (!FContext) return;
    pa_context_set_state_callback(FContext, nullptr, nullptr);
    pa_context_disconnect(FContext);
    pa_context_unref(FContext);
    FContext = nullptr;
}

bool TPulseConnection::Ready() const {
    return FContext && pa_context_get_state(FContext) == PA_CONTEXT_READY;
}

void TPulseConnection::Signal() {
    pa_threaded_mainloop_signal(FMainloop, 0);
}

void TPulseConnection::OnContextState(pa_context*, void* self) {
    static_cast<TPulseConnection*>(self)->Signal();
}

bool TPulseConnection::Connect(std::chrono::milliseconds timeout) {
    TPulseLock lock(*this);
    if (Ready()) return true;
    // A context that has ended cannot be connected again and is replaced; one still connecting is
    // kept and waited for.
    if (FContext && Terminal(pa_context_get_state(FContext))) DropContext();
    if (!FContext) {
        FContext = pa_context_new(pa_threaded_mainloop_get_api(FMainloop), "Lutem MP3 Recorder");
        if (!FContext) return false;
        // Counts attempts, failed ones included, so whatever noted an older number can tell that
        // its context is gone.
        ++FGeneration;
        pa_context_set_state_callback(FContext, &TPulseConnection::OnContextState, this);
        if (pa_context_connect(FContext, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            DropContext();
            return false;
        }
    }
    // Another thread may have started this connection: both wait for its outcome.
    WaitUntil([this] { return !FContext || Ready() || Terminal(pa_context_get_state(FContext)); },
              timeout);
    if (Ready()) {
        ApplySubscriptions();
        return true;
    }
    // Reached on failure and on timeout alike: a half-made connection is not kept, and the next
    // call starts afresh.
    DropContext();
    return false;
}

// Needs the lock, which the wait gives up while it sleeps, so state read before the call may have
// changed after it. Must not run on the loop's own thread, which has to stay free to deliver the
// signals.
bool TPulseConnection::WaitUntil(const std::function<bool()>& done,
                                 std::chrono::milliseconds timeout) {
    if (done()) return true;
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(FMainloop);
    const pa_usec_t deadline = pa_rtclock_now() + pa_usec_t(timeout.count()) * PA_USEC_PER_MSEC;
    struct timeval when {};
    pa_gettimeofday(&when);
    pa_timeval_add(&when, pa_usec_t(timeout.count()) * PA_USEC_PER_MSEC);
    // Wakes the wait below at the deadline, in case nothing else does.
    pa_time_event* timer = api->time_new(api, &when, &SignalFromTimer, FMainloop);
    bool result = false;
    for (;;) {
        // Tested before the deadline, so a condition met just as time runs out still counts. Any
        // signal ends the wait, hence the loop.
        if ((result = done())) break;
        if (pa_rtclock_now() >= deadline) break;
        pa_threaded_mainloop_wait(FMainloop);
    }
    api->time_free(timer);
    return result;
}

// Takes over the operation and returns true only if it completed; a null, cancelled or timed-out
// one gives false.
bool TPulseConnection::Wait(PaOperationPtr operation, std::chrono::milliseconds timeout) {
    if (!operation) return false;
    pa_operation* op = operation.get();
    pa_operation_set_state_callback(
        op, [](pa_operation*, void* self) { static_cast<TPulseConnection*>(self)->Signal(); },
        this);
    const bool finished =
        WaitUntil([op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; }, timeout);
    if (!finished) pa_operation_cancel(op);
    pa_operation_set_state_callback(op, nullptr, nullptr);
    return finished && pa_operation_get_state(op) == PA_OPERATION_DONE;
}

// May be called before there is a connection: the listener is stored, and Connect subscribes for
// it once the context is ready.
uint64_t TPulseConnection::Subscribe(uint32_t mask, TServerEventListener listener) {
    FListeners.push_back({++FLastToken, mask, std::move(listener)});
    ApplySubscriptions();
    return FLastToken;
}

void TPulseConnection::Unsubscribe(uint64_t token) {
    std::erase_if(FListeners, [token](const TListener& l) { return l.Token == token; });
}

void TPulseConnection::ApplySubscriptions() {
    if (!Ready()) return;
    uint32_t mask = 0;
    for (const TListener& l : FListeners)
        mask |= l.Mask;
    // A listener that went keeps its events coming until the next connection: they reach nobody.
    if (FSubscribedGeneration == FGeneration && (FSubscribedMask | mask) == FSubscribedMask) return;
    if (FSubscribedGeneration != FGeneration) FSubscribedMask = 0;
    // The mask only grows within one connection: 1 held and 2 wanted gives 3, and it stays 3 when
    // the second listener goes.
    FSubscribedMask |= mask;
    FSubscribedGeneration = FGeneration;
    pa_context_set_subscribe_callback(FContext, &TPulseConnection::OnServerEvent, this);
    PaOperationPtr(
        pa_context_subscribe(FContext, pa_subscription_mask_t(FSubscribedMask), nullptr, nullptr));
}

void TPulseConnection::OnServerEvent(pa_context* context, pa_subscription_event_type_t type,
                                     uint32_t index, void* self) {
    auto* connection = static_cast<TPulseConnection*>(self);
    // Turns the event's facility number into its mask bit: facility 1, a source, becomes 1 << 1 =
    // 2, which is PA_SUBSCRIPTION_MASK_SOURCE.
    const uint32_t facility = 1u << (type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK);
    // A copy: a listener may subscribe or unsubscribe on its way.
    const std::vector<TListener> listeners = connection->FListeners;
    for (const TListener& l : listeners) {
        // A listener removed by an earlier one during this event is skipped; one added meanwhile
        // waits for the next event.
        const bool still = std::any_of(connection->FListeners.begin(), connection->FListeners.end(),
                                       [&](const TListener& now) { return now.Token == l.Token; });
        if (still && (l.Mask & facility)) l.Listener(context, type, index);
    }
}
