#pragma once

#include <functional>

// Calls that worker threads hand to the main thread. The engine owns the queue; whoever runs the
// main thread drains it: the GUI installs a wake hook that schedules ServiceMainThreadCalls on its
// event loop, tests call ServiceMainThreadCalls themselves.

// Runs `call` on the main thread and returns once it has run. On the main thread it runs at once.
void MainThreadCall(const std::function<void()>& call);

// Queues `call` for the main thread and returns at once, from any thread: for notices that must
// not wait (a sound server's callback thread, say). On the main thread it is queued too.
void PostMainThreadCall(std::function<void()> call);

// Main thread only: runs every pending call and returns; returns at once when none is pending.
// Returns true when it ran at least one call. On any other thread it does nothing.
bool ServiceMainThreadCalls();

// Called (from the posting thread) each time a call is queued. The GUI's hook must not block; it
// schedules ServiceMainThreadCalls on the main thread's event loop.
void SetMainThreadWakeHook(std::function<void()> hook);

// The main thread is the thread that started the process unless SetMainThread says otherwise.
bool IsMainThread();
void SetMainThread();
