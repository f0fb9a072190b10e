#include "CaptureRing.h"

#include <algorithm>
#include <cstring>

TCaptureRing::TCaptureRing(uint32_t size) : FBytes(std::max<uint32_t>(size, 1)) {}

template <class Fill> void TCaptureRing::Put(size_t count, Fill fill) {
    std::lock_guard lock(FLock);
    const size_t size = FBytes.size();
    size_t done = 0;
    // More than a ring at once: only the newest ring's worth survives.
    if (count > size) {
        done = count - size;
        FWritePosition = static_cast<uint32_t>((FWritePosition + done) % size);
    }
    while (done < count) {
        const size_t run = std::min(count - done, size - FWritePosition);
        fill(FBytes.data() + FWritePosition, done, run);
        done += run;
        FWritePosition = static_cast<uint32_t>((FWritePosition + run) % size);
    }
}

void TCaptureRing::Write(const void* data, size_t count) {
    const auto* source = static_cast<const uint8_t*>(data);
    Put(count,
        [source](uint8_t* to, size_t from, size_t run) { std::memcpy(to, source + from, run); });
}

void TCaptureRing::WriteSilence(size_t count, uint8_t silence) {
    Put(count, [silence](uint8_t* to, size_t, size_t run) { std::memset(to, silence, run); });
}

uint32_t TCaptureRing::WritePosition() {
    std::lock_guard lock(FLock);
    return FWritePosition;
}

void TCaptureRing::Read(uint32_t offset, void* dest, uint32_t count, uint32_t& second) {
    std::lock_guard lock(FLock);
    const uint32_t size = Size();
    offset %= size;
    count = std::min(count, size);
    const uint32_t first = std::min(count, size - offset);
    second = count - first;
    auto* to = static_cast<uint8_t*>(dest);
    std::memcpy(to, FBytes.data() + offset, first);
    if (second) std::memcpy(to + first, FBytes.data(), second);
}
