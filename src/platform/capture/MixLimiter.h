#pragma once

#include <cstddef>
#include <cstdint>

// Adds two sources without ever clipping. The sum passes untouched, sample for sample, while its
// peaks stay at or below Threshold (-1 dBFS); a louder peak brings a gain shared by all channels
// down at once, just as far as that peak needs, and the gain then comes back up slowly (Release).
// So the sum never goes past Threshold, loud passages keep their level instead of losing 6 dB
// throughout, and quiet ones are not touched at all.
class TMixLimiter {
public:
    static constexpr int32_t Threshold = 29204; // 32767 at -1 dB
    static constexpr double Release = 0.25;     // seconds: time constant of the gain's return

    TMixLimiter(uint32_t channels, uint32_t rate);
    // out = a + b, frame by frame (interleaved 16-bit); `out` may be `a` or `b`.
    void Mix(const int16_t* a, const int16_t* b, int16_t* out, size_t frames);
    double Gain() const { return FGain; }

private:
    const uint32_t FChannels;
    const double FReturn; // of the gain's distance to 1, per frame
    double FGain = 1;
};
