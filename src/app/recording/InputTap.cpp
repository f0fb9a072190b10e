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

void TInputTap::StartRun(bool voiceActivated) {
    FInputEnded.store(false);
    FRunBytes.store(0);
    FInputBytes.store(0);
    // The reader's worker is parked: the gate is set up for the input's format before it runs.
    if (voiceActivated)
        FGate.Start(FInput.InSampleRate(), std::max<uint32_t>(FInput.InChannels(), 1));
    FGateRestart.store(false);
    FGated.store(voiceActivated);
    FSoundLevel.store(FInput.ReducesNoise() ? ReducedSilenceLevel : SilenceLevel);
}

uint32_t TInputTap::ReadInput(uint32_t wanted) {
    wanted = std::min<uint32_t>(wanted, uint32_t(FBuffer.size()));
    bool end = false;
    const uint32_t got = ReadBlock(&FInput, FBuffer.data(), wanted, end);
    FInputEnded.store(end);
    FInputBytes.fetch_add(got, std::memory_order_relaxed);
    FPeak.store(BlockPeak(FBuffer.data(), got, FrameValue(FBuffer.data())),
                std::memory_order_relaxed);
    if (BlockHasSound(FBuffer.data(), got, FSoundLevel.load(std::memory_order_relaxed)))
        FLastSoundMs.store(SteadyMs(), std::memory_order_relaxed);
    return got;
}

bool TInputTap::Read(void*& Buffer, uint32_t& Bytes) {
    if (FGated.load()) return ReadThroughGate(Buffer, Bytes);
    if (FInputEnded.load()) {
        Buffer = nullptr;
        Bytes = 0;
        return true;
    }
    const uint32_t got = ReadInput(Bytes);
    FRunBytes.fetch_add(got, std::memory_order_relaxed);
    Buffer = got ? FBuffer.data() : nullptr;
    Bytes = got;
    return true;
}

// One block of the input per read at most: while the gate listens it hands nothing out, and the
// sink's worker comes back after a look at its stop and pause requests. What the gate let through
// is all handed out before the input's end is.
bool TInputTap::ReadThroughGate(void*& Buffer, uint32_t& Bytes) {
    const uint32_t channels = std::max<uint32_t>(FInput.InChannels(), 1);
    if (FGateRestart.exchange(false)) FGate.ForgetPreRoll();
    if (FGate.ReadyBytes() == 0 && !FInputEnded.load()) {
        const uint32_t got = ReadInput(Bytes);
        const uint32_t frameBytes = channels * uint32_t(sizeof(int16_t));
        FGate.Take(reinterpret_cast<const int16_t*>(FBuffer.data()), got / frameBytes);
        if (FInputEnded.load()) FGate.Flush(); // the last few milliseconds too
    }
    const size_t given = FGate.Give(FGateOut.data(), std::min<size_t>(Bytes, FGateOut.size()));
    FRunBytes.fetch_add(int64_t(given), std::memory_order_relaxed);
    Buffer = given ? FGateOut.data() : nullptr;
    Bytes = uint32_t(given);
    return given > 0 || FInputEnded.load();
}
