#pragma once

// The shared libpulse connection. Only platform code includes this header: it is the one place
// where libpulse's types meet the rest of the program.

#include <pulse/pulseaudio.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct PaOperationUnref {
    void operator()(pa_operation* operation) const { pa_operation_unref(operation); }
};
using PaOperationPtr = std::unique_ptr<pa_operation, PaOperationUnref>;

// Ends a stream its owner lets go of (under the connection's lock): its callbacks no longer reach
// the owner, it leaves the server, and its reference goes. A stream still being made cannot be
// disconnected yet: it is disconnected once it is ready, and let go when it has ended.
void EndStream(pa_stream* stream);

// One threaded main loop and one context for the whole program, shared by capture, mixer and
// player. A server that goes away fails the context; the next Connect makes a new one, so a
// server that comes back is found again.
class TPulseConnection {
public:
    static TPulseConnection& Shared();

    // Connects when there is no ready connection, waiting at most `timeout`. Call without the
    // lock. Never starts a server of its own.
    bool Connect(std::chrono::milliseconds timeout = std::chrono::seconds(2));

    // Everything below needs the lock (TPulseLock), except from libpulse's own callbacks.
    pa_threaded_mainloop* Mainloop() const { return FMainloop; }
    // The context while the connection is ready, nullptr otherwise. Every call on the server
    // takes its context from here, under the lock it then keeps: a server that is gone, restarting
    // or not yet answering (another thread's Connect may have dropped the context meanwhile) makes
    // the call fail instead of handing libpulse no context at all.
    pa_context* ReadyContext() const { return Ready() ? FContext : nullptr; }
    bool Ready() const;
    // Counts connections made; a user that kept objects of an older connection sees the change.
    uint64_t Generation() const { return FGeneration; }
    // Waits until done() holds, at most `timeout`; libpulse runs meanwhile. Callbacks that change
    // what done() looks at call Signal().
    bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
    // Waits for an operation to finish; false when it did not within the timeout.
    bool Wait(PaOperationPtr operation, std::chrono::milliseconds timeout);
    void Signal();

    // The server's change events: libpulse has one subscription per connection, which every user
    // shares through these. A listener hears the events of the facilities in its mask (as
    // pa_subscription_mask_t), on libpulse's thread under the lock, from every connection made
    // until it is removed. Both need the lock.
    using TServerEventListener =
        std::function<void(pa_context* context, pa_subscription_event_type_t type, uint32_t index)>;
    uint64_t Subscribe(uint32_t mask, TServerEventListener listener);
    void Unsubscribe(uint64_t token);

    TPulseConnection(const TPulseConnection&) = delete;
    TPulseConnection& operator=(const TPulseConnection&) = delete;

private:
    TPulseConnection();
    ~TPulseConnection();
    void DropContext();
    static void OnContextState(pa_context* context, void* self);
    static void OnServerEvent(pa_context* context, pa_subscription_event_type_t type,
                              uint32_t index, void* self);
    // Asks the ready connection for the events every listener wants.
    void ApplySubscriptions();

    struct TListener {
        uint64_t Token;
        uint32_t Mask;
        TServerEventListener Listener;
    };

    pa_threaded_mainloop* FMainloop = nullptr;
    pa_context* FContext = nullptr;
    uint64_t FGeneration = 0;
    std::vector<TListener> FListeners;
    uint64_t FLastToken = 0;
    uint32_t FSubscribedMask = 0; // what the connection of FSubscribedGeneration was asked for
    uint64_t FSubscribedGeneration = 0; // 0: none yet
};

// Holds the main loop's lock (which is re-entrant within libpulse's rules: do not take it in
// libpulse's own callbacks, they already run under it).
class TPulseLock {
public:
    explicit TPulseLock(TPulseConnection& connection = TPulseConnection::Shared())
        : FMainloop(connection.Mainloop()) {
        pa_threaded_mainloop_lock(FMainloop);
    }
    ~TPulseLock() { pa_threaded_mainloop_unlock(FMainloop); }
    TPulseLock(const TPulseLock&) = delete;
    TPulseLock& operator=(const TPulseLock&) = delete;

private:
    pa_threaded_mainloop* FMainloop;
};
