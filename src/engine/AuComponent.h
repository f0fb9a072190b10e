#pragma once

#include <functional>
#include <string>

// Common base of sources and sinks: a named component that events name as their Sender.
class TAuComponent {
public:
    explicit TAuComponent(std::string name = {}) : FName(std::move(name)) {}
    virtual ~TAuComponent() = default;
    TAuComponent(const TAuComponent&) = delete;
    TAuComponent& operator=(const TAuComponent&) = delete;

    const std::string& Name() const { return FName; }
    void SetName(std::string name) { FName = std::move(name); }

private:
    std::string FName;
};

// The engine's notification events: one argument, the component that raised them.
using TNotifyEvent = std::function<void(TAuComponent* Sender)>;
using TOutputDoneEvent = TNotifyEvent;
using TOutputProgressEvent = TNotifyEvent;
using TThreadExceptionEvent = TNotifyEvent;
