#pragma once

#include "VoiceGate.h"

#include <array>
#include <atomic>
#include <cstdint>

class TDXAudioIn;

// Where the processor's data handler reads the input, for monitoring and recording alike: it
// hands each block on, keeps its peak for the meter, counts what the running sink took and
// remembers when a block last held sound. A recording's run may hand on only what a voice gate
// lets through (see TVoiceGate): Read then holds back while the gate listens. Read runs on the
// worker of whichever sink runs; the rest may be asked from any thread.
class TInputTap {
public:
    explicit TInputTap(TDXAudioIn& input) : FInput(input) {}

    // The processor's OnGetData: up to `Bytes` of the input, or none once it ended. Returns false
    // when it holds back instead: nothing now (the voice gate listens), more to come.
    bool Read(void*& Buffer, uint32_t& Bytes);
    // A sink's run starts: an input that ended before is taken as alive again (one that came
    // back records again), and nothing is counted yet. `voiceActivated`: through the voice gate,
    // listening first.
    void StartRun(bool voiceActivated = false);
    // The run's input was paused: the gate, if any, listens again without what it kept before.
    void Resumed() { FGateRestart.store(true); }
    // The run goes through the voice gate, and the gate waits for sound.
    bool WaitingForSound() const { return FGated.load() && FGate.Listening(); }
    bool VoiceActivated() const { return FGated.load(); }

    int16_t Peak() const { return FPeak.load(std::memory_order_relaxed); }
    // The meter falls to nothing (nobody listens to the input now).
    void ForgetPeak() { FPeak.store(0, std::memory_order_relaxed); }
    // Audio bytes the running sink has taken (recorded), and that the run read from the input
    // (heard: the same, unless a voice gate left some out).
    int64_t RunBytes() const { return FRunBytes.load(); }
    int64_t InputBytes() const { return FInputBytes.load(); }
    // Steady clock, milliseconds: the last block that held sound.
    int64_t LastSoundMs() const { return FLastSoundMs.load(std::memory_order_relaxed); }

private:
    // Reads up to `wanted` bytes of the input into FBuffer, noting its peak, sound and end.
    uint32_t ReadInput(uint32_t wanted);
    bool ReadThroughGate(void*& Buffer, uint32_t& Bytes);

    TDXAudioIn& FInput;
    std::atomic<int16_t> FPeak{0};
    std::atomic<bool> FInputEnded{false};
    std::atomic<int64_t> FRunBytes{0};
    std::atomic<int64_t> FInputBytes{0};
    std::atomic<int64_t> FLastSoundMs{0};
    std::atomic<int16_t> FSoundLevel{0}; // what counts as sound, for the run's input
    std::array<uint8_t, 65536> FBuffer{};
    std::atomic<bool> FGated{false};
    std::atomic<bool> FGateRestart{false};
    TVoiceGate FGate; // the reader's thread only while a run is under way
    std::array<uint8_t, 65536> FGateOut{};
};

// Milliseconds of the steady clock.
int64_t SteadyMs();
