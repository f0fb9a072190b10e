/*
 * Puts locking, error reporting and end-of-data handling around the DoInit, DoGetData and DoFlush
 * of concrete sources. A converter is a source that reads from another one, so calls such as Pause
 * and Drain travel down the chain through Input. Observers keep the links valid: whoever points at
 * a source registers with it and is told when it is destroyed.
 */
#include "AuInput.h"

#include "AuException.h"

#include <algorithm>
#include <exception>

namespace {

std::string MessageOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

} // namespace

TAuInput::TAuInput(std::string name) : TAuComponent(std::move(name)) {}

TAuInput::~TAuInput() {
    std::vector<TAuInputObserver*> observers;
    {
        std::lock_guard lock(FObserversLock);
        // Swapped out so that the callbacks run without FObserversLock, which is not re-entrant:
        // an observer calling RemoveObserver under it would deadlock.
        observers.swap(FObservers);
    }
    for (auto* observer : observers)
        observer->InputDestroyed(this);
}

void TAuInput::Init() {
    std::lock_guard lock(FLock);
    // Cleared before DoInit, so that a source that had come to its end can be read again once
    // reopened.
    SetExhausted(false);
    try {
        DoInit();
    } catch (...) {
        SetExhausted(true);
        throw EAuException(MessageOf(std::current_exception()));
    }
}

void TAuInput::Flush() {
    std::lock_guard lock(FLock);
    DoFlush();
}

void TAuInput::GetData(void*& Buffer, uint32_t& Bytes) {
    std::lock_guard lock(FLock);
    DoGetData(Buffer, Bytes);
}

void TAuInput::Reset() {
    try {
        Flush();
    } catch (...) {
    }
    SetActive(false);
}

void TAuInput::AddObserver(TAuInputObserver* observer) {
    std::lock_guard lock(FObserversLock);
    if (std::find(FObservers.begin(), FObservers.end(), observer) == FObservers.end())
        FObservers.push_back(observer);
}

void TAuInput::RemoveObserver(TAuInputObserver* observer) {
    std::lock_guard lock(FObserversLock);
    std::erase(FObservers, observer);
}

TAuConverter::TAuConverter(std::string name) : TAuInput(std::move(name)) {}

TAuConverter::~TAuConverter() {
    // Without this the input would later notify a converter that no longer exists.
    if (auto* input = Input()) input->RemoveObserver(this);
}

uint32_t TAuConverter::InBitsPerSample() {
    auto* input = Input();
    return input ? input->InBitsPerSample() : 0;
}

uint32_t TAuConverter::InChannels() {
    auto* input = Input();
    return input ? input->InChannels() : 0;
}

uint32_t TAuConverter::InSampleRate() {
    auto* input = Input();
    return input ? input->InSampleRate() : 0;
}

void TAuConverter::GetData(void*& Buffer, uint32_t& Bytes) {
    std::lock_guard lock(SourceLock());
    if (Exhausted()) {
        Buffer = nullptr;
        Bytes = 0;
        return;
    }
    DoGetData(Buffer, Bytes);
    AddDeliveredBytes(Bytes);
    const int64_t size = Size();
    const int64_t counted = CountedBytes();
    // A Size of 0 or -1 means no bound. With a Size of 1000, 1024 bytes counted and a block of
    // 100, the excess is 24 and 76 bytes are handed out.
    if (size > 0 && counted > size) {
        // Never below zero, whatever the converter counts.
        const int64_t excess = std::min<int64_t>(counted - size, Bytes);
        Bytes -= static_cast<uint32_t>(excess);
        SetExhausted(true);
    }
    if (Bytes == 0 && !HoldsBack()) SetExhausted(true);
}

void TAuConverter::Pause() {
    if (auto* input = Input()) input->Pause();
}

void TAuConverter::Resume() {
    if (auto* input = Input()) input->Resume();
}

bool TAuConverter::Drain() {
    auto* input = Input();
    return input && input->Drain();
}

void TAuConverter::SetInput(TAuInput* input) {
    if (input == this) return;
    std::lock_guard lock(SourceLock());
    TAuInput* old = Input();
    if (Active()) {
        if (old) old->Flush();
        if (input) input->Init();
    }
    if (old) old->RemoveObserver(this);
    if (input) input->AddObserver(this);
    // Stored with release because Input() is also read without the lock, by Pause, Resume and
    // Drain.
    FInput.store(input, std::memory_order_release);
}

void TAuConverter::InputDestroyed(TAuInput* input) {
    // A source that is going away can no longer be flushed: just forget it.
    std::lock_guard lock(SourceLock());
    if (Input() == input) FInput.store(nullptr, std::memory_order_release);
}
