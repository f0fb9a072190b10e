/*
 * Hands out playback outputs from the installed factory, or the sound server's without one;
 * factories run under the lock and must not call back here.
 */
#include "PlayerOutput.h"

#include <mutex>

namespace {

std::mutex factoryLock;
TPlayerOutputFactory installedFactory;

} // namespace

std::unique_ptr<IPlayerOutput> CreateDefaultPlayerOutput() {
    std::lock_guard lock(factoryLock);
    return installedFactory ? installedFactory() : CreatePulsePlayerOutput();
}

void SetDefaultPlayerOutputFactory(TPlayerOutputFactory factory) {
    std::lock_guard lock(factoryLock);
    installedFactory = std::move(factory);
}
