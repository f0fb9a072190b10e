/*
 * Keeps the newest captured bytes in a fixed buffer, overwriting the oldest when the reader is
 * slow. Put does the writing for both sound and silence and CopyOut the reading, each in runs
 * split at the buffer's end. FWritten only grows; its remainder by the ring size is the write
 * position, and FLock guards it together with the bytes.
 */
#include "CaptureRing.h"

#include <algorithm>
#include <cstring>

// At least one byte, since positions are taken modulo the size.
TCaptureRing::TCaptureRing(uint32_t size) : FBytes(std::max<uint32_t>(size, 1)) {}

template <class Fill> void TCaptureRing::Put(size_t count, Fill fill) {
    std::lock_guard lock(FLock);
    const size_t size = FBytes.size();
    size_t done = 0;
    // More than a ring at once: only the newest ring's worth survives.
    if (count > size) {
        // Skipped bytes still count as written: 20 bytes into a ring of 8 start at source byte 12,
        // and readers see all 20.
        done = count - size;
        FWritten += done;
    }
    while (done < count) {
        const auto at = static_cast<size_t>(FWritten % size);
        const size_t run = std::min(count - done, size - at);
        fill(FBytes.data() + at, done, run);
        done += run;
        FWritten += run;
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

uint64_t TCaptureRing::Written() {
    std::lock_guard lock(FLock);
    return FWritten;
}

uint32_t TCaptureRing::WritePosition() {
    std::lock_guard lock(FLock);
    return static_cast<uint32_t>(FWritten % Size());
}

uint32_t TCaptureRing::ReadFrom(uint64_t& readTotal, void* dest, uint32_t count,
                                uint32_t frameBytes, uint64_t& dropped) {
    std::lock_guard lock(FLock);
    const uint64_t size = Size();
    // `readTotal` must not exceed FWritten, or the unsigned difference wraps.
    if (FWritten - readTotal > size) {
        const uint64_t frame = std::max<uint32_t>(frameBytes, 1);
        // Rounded up to stay on a frame boundary: 21 bytes behind, ring 8, frame 4 gives (13 + 3)
        // / 4 * 4 = 16 lost, 5 left.
        const uint64_t lost = (FWritten - readTotal - size + frame - 1) / frame * frame;
        readTotal += lost;
        dropped += lost;
    }
    const auto n = static_cast<uint32_t>(std::min<uint64_t>(count, FWritten - readTotal));
    uint32_t second = 0;
    CopyOut(static_cast<uint32_t>(readTotal % size), dest, n, second);
    readTotal += n;
    return n;
}

void TCaptureRing::Read(uint32_t offset, void* dest, uint32_t count, uint32_t& second) {
    std::lock_guard lock(FLock);
    CopyOut(offset, dest, count, second);
}

// The caller holds FLock. Offset 6, count 5 in a ring of 8 copies 2 bytes, then 3 from the start.
void TCaptureRing::CopyOut(uint32_t offset, void* dest, uint32_t count, uint32_t& second) {
    const uint32_t size = Size();
    offset %= size;
    count = std::min(count, size);
    const uint32_t first = std::min(count, size - offset);
    second = count - first;
    auto* to = static_cast<uint8_t*>(dest);
    std::memcpy(to, FBytes.data() + offset, first);
    if (second) std::memcpy(to + first, FBytes.data(), second);
}
