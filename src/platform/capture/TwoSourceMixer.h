#pragma once

#include "ClockFollower.h"
#include "MixLimiter.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The recorder's input mixed with what the computer plays, 16-bit interleaved frames. The input
// sets the pace: each block of it gives as many frames of mix. The playback follows the input's
// clock through a TClockFollower, the input is held back by the follower's Target so that sounds
// made at the same moment come out together, and the sum goes through a TMixLimiter. Blocks may
// end in the middle of a frame; the rest waits for the next block. Not thread-safe.
class TTwoSourceMixer {
public:
    TTwoSourceMixer(uint32_t channels, uint32_t rate);

    // A block of the input (`bytes` of silence when `data` is null) that arrived at `now`
    // (seconds, steady clock); what can be mixed is appended to `out`.
    void Input(const void* data, size_t bytes, double now, std::vector<uint8_t>& out);
    // A block of the playback (or of silence) that arrived at `now`.
    void Playback(const void* data, size_t bytes, double now);
    // What the input holds back, mixed and appended to `out` (before a pause: nothing the input
    // captured stays behind).
    void Flush(double now, std::vector<uint8_t>& out);
    // The playback starts afresh (after a pause).
    void Restart() { FFollower.Restart(); }

    const TClockFollower& Follower() const { return FFollower; }

private:
    // Appends `bytes` to `partial` and returns the whole frames it holds, leaving the rest.
    size_t WholeFrames(std::vector<uint8_t>& partial, const void* data, size_t bytes);
    void MixOut(size_t frames, double now, std::vector<uint8_t>& out, bool inStep = true);

    const uint32_t FChannels, FFrameBytes;
    const size_t FHoldBack; // frames of input held back
    TClockFollower FFollower;
    TMixLimiter FLimiter;
    std::vector<int16_t> FHeld; // input frames not mixed yet
    std::vector<int16_t> FPlayback;
    std::vector<uint8_t> FInputPartial, FPlaybackPartial;
};
