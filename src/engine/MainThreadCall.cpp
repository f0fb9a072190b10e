/*
 * Passes calls from worker threads to the main thread through one mutex-guarded queue, which
 * starts them in the order they were queued. A caller that waits queues a PendingCall on its own
 * stack and sleeps until the drain marks it done; a posted call lives on the heap and the drain
 * deletes it. Queueing also runs the wake hook, if one is set.
 */
#include "MainThreadCall.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace {

struct PendingCall {
    const std::function<void()>* call; // a caller's, who waits for `done`; or `posted`
    bool done = false;
    std::function<void()> posted; // a posted call's own copy; nobody waits for it
    bool Posted() const { return call == &posted; }
};

struct CallQueue {
    std::mutex mutex;
    std::condition_variable doneCondition;
    std::deque<PendingCall*> pending;
    std::function<void()> wakeHook;
    std::thread::id mainThread = std::this_thread::get_id();
};

CallQueue& Queue() {
    // Constructed during static initialisation, i.e. on the thread that starts the process.
    static CallQueue queue;
    return queue;
}

// Without this, the first use would construct the queue, and a worker that came first would be
// recorded as the main thread.
[[maybe_unused]] const bool queueCreatedAtStart = (Queue(), true);

void Enqueue(PendingCall* pending) {
    auto& q = Queue();
    std::function<void()> hook;
    {
        std::lock_guard lock(q.mutex);
        q.pending.push_back(pending);
        hook = q.wakeHook;
    }
    // Run from a copy, outside the lock, so the hook may itself use the queue.
    if (hook) hook();
}

} // namespace

bool IsMainThread() {
    auto& q = Queue();
    std::lock_guard lock(q.mutex);
    return q.mainThread == std::this_thread::get_id();
}

void SetMainThread() {
    auto& q = Queue();
    std::lock_guard lock(q.mutex);
    q.mainThread = std::this_thread::get_id();
}

void SetMainThreadWakeHook(std::function<void()> hook) {
    auto& q = Queue();
    std::lock_guard lock(q.mutex);
    q.wakeHook = std::move(hook);
}

void MainThreadCall(const std::function<void()>& call) {
    if (IsMainThread()) {
        call();
        return;
    }
    PendingCall pending{&call, false, {}};
    Enqueue(&pending);
    auto& q = Queue();
    std::unique_lock lock(q.mutex);
    q.doneCondition.wait(lock, [&] { return pending.done; });
}

void PostMainThreadCall(std::function<void()> call) {
    auto* pending = new PendingCall{nullptr, false, std::move(call)};
    // Pointing at its own member is what marks it as posted, so a PendingCall must not be copied.
    pending->call = &pending->posted;
    Enqueue(pending);
}

bool ServiceMainThreadCalls() {
    auto& q = Queue();
    bool ranAny = false;
    std::unique_lock lock(q.mutex);
    // IsMainThread() would lock the mutex already held here.
    if (q.mainThread != std::this_thread::get_id()) return false;
    while (!q.pending.empty()) {
        PendingCall* pending = q.pending.front();
        q.pending.pop_front();
        // Released so that the call can queue others, which this same loop then runs.
        lock.unlock();
        try {
            (*pending->call)();
        } catch (const std::exception& e) {
            // A handler's error must not travel back into the worker that posted it.
            std::fprintf(stderr, "lutem: event handler failed: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "lutem: event handler failed\n");
        }
        ranAny = true;
        lock.lock();
        if (pending->Posted()) {
            delete pending;
            continue;
        }
        // Set under the lock: once that is released, the waiter may return and its PendingCall is
        // gone.
        pending->done = true;
        q.doneCondition.notify_all();
    }
    return ranAny;
}
