#include "InputTap.h"

#include "DXAudioIn.h"
#include "ReadBlock.h"
#include "RecorderLogic.h"

#include <algorithm>
#include <chrono>

int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void TInputTap::StartRun() {
    FInputEnded.store(false);
    FRunBytes.store(0);
}

void TInputTap::Read(void*& Buffer, uint32_t& Bytes) {
    if (FInputEnded.load()) {
        Buffer = nullptr;
        Bytes = 0;
        return;
    }
    const uint32_t wanted = std::min<uint32_t>(Bytes, uint32_t(FBuffer.size()));
    bool end = false;
    const uint32_t got = ReadBlock(&FInput, FBuffer.data(), wanted, end);
    FInputEnded.store(end);
    FRunBytes.fetch_add(got, std::memory_order_relaxed);
    FPeak.store(BlockPeak(FBuffer.data(), got, FrameValue(FBuffer.data())),
                std::memory_order_relaxed);
    if (BlockHasSound(FBuffer.data(), got))
        FLastSoundMs.store(SteadyMs(), std::memory_order_relaxed);
    Buffer = got ? FBuffer.data() : nullptr;
    Bytes = got;
}
