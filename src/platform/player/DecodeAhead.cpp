/*
 * Decodes audio on a thread of its own into a ring buffer, from which the player takes whole
 * frames. From sets the position and empties the ring, Run seeks there and refills it, and Take
 * copies out and wakes Run for more. FLock guards the ring and the flags but is released during
 * seeks and reads, so Take does not wait for the file. Since a From can come during such a read,
 * FGeneration tells Run whether the result still counts.
 */
#include "DecodeAhead.h"

#include "AuFileStream.h"
#include "WMReader.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace {

// The most one read hands over: a few MPEG frames.
constexpr size_t MaxChunk = 16 * 1024;

} // namespace

std::shared_ptr<TDecodeAhead> TDecodeAhead::Start(std::unique_ptr<TAuFileStream> file,
                                                  std::unique_ptr<TWMReader> reader,
                                                  uint32_t frameBytes, size_t capacity) {
    std::shared_ptr<TDecodeAhead> decoder(
        new TDecodeAhead(std::move(file), std::move(reader), frameBytes, capacity));
    // Detached, and keeping the decoder alive: a read stuck on a network folder holds up neither
    // the player nor the program's end.
    std::thread([decoder] { decoder->Run(); }).detach();
    return decoder;
}

TDecodeAhead::TDecodeAhead(std::unique_ptr<TAuFileStream> file, std::unique_ptr<TWMReader> reader,
                           uint32_t frameBytes, size_t capacity)
    : FFile(std::move(file)), FReader(std::move(reader)), FFrameBytes(std::max(frameBytes, 1u)),
      FRing(std::max<size_t>(capacity - capacity % FFrameBytes, MaxChunk)) {}

TDecodeAhead::~TDecodeAhead() {
    // Runs when the last owner lets go, the thread included, and before the members, FFile among
    // them, are destroyed.
    if (FReader) WMReaderClose(*FReader);
}

void TDecodeAhead::From(int64_t ms) {
    std::lock_guard lock(FLock);
    // Already decoding from there with nothing taken yet: what is buffered is still right and is
    // kept.
    if (FActive && ms == FFromMs && !FTaken) return;
    FActive = true;
    FSeekPending = true;
    FFromMs = ms;
    ++FGeneration;
    FHead = FFill = 0;
    FTaken = false;
    FAtEnd = false;
    FWake.notify_all();
}

void TDecodeAhead::Quit() {
    std::lock_guard lock(FLock);
    FQuit = true;
    FWake.notify_all();
}

size_t TDecodeAhead::Take(uint8_t* dest, size_t bytes, bool& ended) {
    std::lock_guard lock(FLock);
    size_t count = std::min(bytes, FFill);
    // Whole frames only: with 4-byte frames, 1003 available bytes give 1000, and the rest stays in
    // the ring.
    count -= count % FFrameBytes;
    // The data may wrap: in a 16384-byte ring with FHead at 16000, 1000 bytes are copied as 384
    // and then 616 from the start.
    const size_t first = std::min(count, FRing.size() - FHead);
    std::memcpy(dest, FRing.data() + FHead, first);
    std::memcpy(dest + first, FRing.data(), count - first);
    FHead = (FHead + count) % FRing.size();
    FFill -= count;
    if (count > 0) {
        FTaken = true;
        FWake.notify_all();
    }
    ended = FActive && !FSeekPending && FAtEnd && FFill == 0;
    return count;
}

// Needs FLock and at least this many bytes free, or unread data would be overwritten.
void TDecodeAhead::Append(const uint8_t* data, size_t bytes) {
    const size_t tail = (FHead + FFill) % FRing.size();
    const size_t first = std::min(bytes, FRing.size() - tail);
    std::memcpy(FRing.data() + tail, data, first);
    std::memcpy(FRing.data(), data + first, bytes - first);
    FFill += bytes;
}

void TDecodeAhead::Run() {
    // Decoding resumes once a good part of the buffer is free: fewer, larger reads.
    const size_t lowWater = std::min(FRing.size() / 4, MaxChunk);
    std::unique_lock lock(FLock);
    for (;;) {
        FWake.wait(lock, [&] {
            return FQuit || FSeekPending || (FActive && !FAtEnd && Space() >= lowWater);
        });
        if (FQuit) return;
        if (FSeekPending) {
            // Cleared before unlocking, so that a From arriving during the seek sets it again and
            // the loop seeks once more.
            FSeekPending = false;
            const int64_t ms = FFromMs;
            lock.unlock();
            // Milliseconds to units of 100 ns: 1500 ms becomes 15000000.
            if (FReader->Reader) FReader->Reader->SetRange(uint64_t(ms) * 10000);
            FReader->Sample = nullptr; // what was decoded before the seek is not wanted
            FReader->SampleOffset = 0;
            lock.lock();
            continue;
        }
        const uint64_t generation = FGeneration;
        auto wanted = static_cast<uint32_t>(std::min(Space(), MaxChunk));
        wanted -= wanted % FFrameBytes;
        lock.unlock();
        void* buffer = nullptr;
        uint32_t got = wanted;
        WMReaderRead(*FReader, buffer, got);
        lock.lock();
        if (FGeneration != generation) continue; // a seek came meanwhile: this read is not wanted
        if (!buffer || got == 0) {
            // A read that yields nothing counts as the end, and the thread then sleeps until From
            // or Quit.
            FAtEnd = true;
            continue;
        }
        Append(static_cast<const uint8_t*>(buffer), std::min<size_t>(got, Space()));
    }
}
