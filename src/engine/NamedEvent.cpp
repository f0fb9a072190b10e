/*
 * Lets threads signal each other through events found by name. The registry holds weak pointers,
 * so an event lives only while someone holds it, and a later Open of its name makes a new one.
 */
#include "NamedEvent.h"

#include <map>

namespace {

std::mutex registryMutex;
std::map<std::string, std::weak_ptr<TNamedEvent>>& Registry() {
    static std::map<std::string, std::weak_ptr<TNamedEvent>> registry;
    return registry;
}

} // namespace

std::shared_ptr<TNamedEvent> TNamedEvent::Open(const std::string& name) {
    std::lock_guard lock(registryMutex);
    auto& registry = Registry();
    // For an unknown name, operator[] inserts an empty entry, which is filled below.
    if (auto existing = registry[name].lock()) return existing;
    auto created = std::make_shared<TNamedEvent>(name);
    registry[name] = created;
    // Drop entries whose events are gone so the map does not grow with every name ever used.
    for (auto it = registry.begin(); it != registry.end();)
        it = it->second.expired() ? registry.erase(it) : std::next(it);
    return created;
}

void TNamedEvent::Set() {
    {
        std::lock_guard lock(FMutex);
        FSignalled = true;
    }
    // The flag outlasts this notice, so a later wait still succeeds; two Sets before a wait count
    // as one.
    FCondition.notify_one();
}

void TNamedEvent::Reset() {
    std::lock_guard lock(FMutex);
    FSignalled = false;
}

bool TNamedEvent::WaitFor(std::chrono::milliseconds timeout) {
    std::unique_lock lock(FMutex);
    if (!FCondition.wait_for(lock, timeout, [this] { return FSignalled; })) return false;
    FSignalled = false;
    return true;
}
