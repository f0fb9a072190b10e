#pragma once

// Keeps the computer awake while a recording runs: a sleep and idle inhibitor from logind, taken
// over the system bus and held as long as the file descriptor logind hands back stays open.
// Nothing here waits on the bus; the reply comes through the Qt event loop of the thread that
// owns the guard. Without a system bus or without logind the guard quietly holds nothing, and
// recording goes on as it always did.

#include <QString>

#include <memory>

class TSleepGuard {
public:
    // Empty: the system bus (DBUS_SYSTEM_BUS_ADDRESS, when set, names it). Otherwise the D-Bus
    // address of another bus, which is reached the first time the guard needs it.
    explicit TSleepGuard(const QString& busAddress = {});
    ~TSleepGuard();
    TSleepGuard(const TSleepGuard&) = delete;
    TSleepGuard& operator=(const TSleepGuard&) = delete;

    // True from the start of a recording to its end, pauses included. Cheap to repeat: the
    // guard asks logind at most once at a time and keeps at most one inhibitor.
    void SetHeld(bool held);
    bool Held() const;
    // Whether an inhibitor is held right now.
    bool Holding() const;
    // Whether logind's answer to a request is still awaited.
    bool Asking() const;
    // Runs the event loop until no answer is awaited; false when `timeoutMs` ran out first.
    bool WaitForAnswer(int timeoutMs);

private:
    struct TState;
    std::unique_ptr<TState> FState;
};
