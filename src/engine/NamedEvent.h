#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

// An auto-reset event: Set wakes exactly one wait (or the next one to come), then the event is
// unsignalled again. Events are shared by name within the process, so two objects that ask for
// "pause_event" hold the same event.
class TNamedEvent {
public:
    // Returns the process-wide event of that name, creating it unsignalled when nobody holds it.
    static std::shared_ptr<TNamedEvent> Open(const std::string& name);

    void Set();
    void Reset();
    // True when the event was signalled within the timeout (and consumes the signal).
    bool WaitFor(std::chrono::milliseconds timeout);

    const std::string& Name() const { return FName; }

    explicit TNamedEvent(std::string name) : FName(std::move(name)) {}

private:
    std::string FName;
    std::mutex FMutex;
    std::condition_variable FCondition;
    bool FSignalled = false;
};
