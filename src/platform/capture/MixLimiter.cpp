/*
 * Sums two 16-bit streams one frame at a time: it finds the frame's loudest sum, settles the gain,
 * then writes every channel with it. The gain persists between calls, so consecutive blocks join
 * without a jump.
 */
#include "MixLimiter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Closer to 1 than this, the gain is 1 again: the sum passes exactly.
constexpr double Unity = 1 - 1e-5;

} // namespace

TMixLimiter::TMixLimiter(uint32_t channels, uint32_t rate)
    : FChannels(std::max<uint32_t>(channels, 1)),
      FReturn(1 - std::exp(-1.0 / (Release * std::max<uint32_t>(rate, 1)))) {}

void TMixLimiter::Mix(const int16_t* a, const int16_t* b, int16_t* out, size_t frames) {
    for (size_t f = 0; f < frames; ++f) {
        const size_t first = f * FChannels, end = first + FChannels;
        int32_t peak = 0;
        for (size_t i = first; i < end; ++i)
            peak = std::max(peak, std::abs(int32_t(a[i]) + int32_t(b[i])));
        if (FGain < 1) {
            // Closes a fixed share of the remaining distance, which alone would only creep towards
            // 1; hence the snap at Unity.
            FGain += (1 - FGain) * FReturn;
            if (FGain > Unity) FGain = 1;
        }
        // A peak of 40000 sets the gain to about 0.73, effective from this very frame.
        if (peak * FGain > Threshold) FGain = double(Threshold) / peak;
        for (size_t i = first; i < end; ++i) {
            const int32_t sum = int32_t(a[i]) + int32_t(b[i]);
            out[i] = FGain == 1 ? static_cast<int16_t>(sum)
                                : static_cast<int16_t>(std::clamp<long>(std::lround(sum * FGain),
                                                                        -Threshold, Threshold));
        }
    }
}
