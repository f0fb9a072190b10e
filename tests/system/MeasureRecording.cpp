// Prints the length in seconds, the tone frequency and the seconds without tone of an MP3 file on
// its first line, both channels counted: the frequency is 0 when the channels do not carry the
// same tone, and a moment where either channel is silent is without tone. Then, for a reader of a
// failed test, each channel's peak, splices (jumps no sine of that frequency and peak makes) and
// rate of every rising zero crossing (noise included), and one line per gap in the tone. Fails on
// a decoding error.
#include "Mp3Decode.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const TDecodedMp3 decoded = DecodeMp3(argv[1]);
    if (!decoded.Error.empty() || decoded.Rate == 0) {
        std::printf("cannot decode: %s\n", decoded.Error.c_str());
        return 1;
    }
    const double rate = double(decoded.Rate);
    const double frequency = ToneFrequency(decoded.Samples, decoded.Channels, decoded.Rate, 4410);
    // A 1 kHz tone crosses the threshold every half millisecond; 3 ms without it is a gap.
    const auto gaps = ToneGaps(decoded, 0.003);
    double silent = 0;
    for (const auto& gap : gaps)
        silent += gap.To - gap.From;
    std::printf("%.3f %.2f %.3f\n", double(decoded.Frames()) / rate, frequency, silent);

    const size_t frames = decoded.Frames();
    const size_t channels = size_t(decoded.Channels);
    for (size_t channel = 0; channel < channels; ++channel) {
        auto at = [&](size_t i) { return double(decoded.Samples[i * channels + channel]); };
        const std::vector<int16_t> alone = [&] {
            std::vector<int16_t> one(frames);
            for (size_t i = 0; i < frames; ++i)
                one[i] = decoded.Samples[i * channels + channel];
            return one;
        }();
        const double own = ToneFrequency(alone, 1, decoded.Rate, 4410);
        double peak = 0;
        for (size_t i = 0; i < frames; ++i)
            peak = std::max(peak, std::abs(at(i)));
        const double steepest = peak * 2 * std::numbers::pi * own / rate;
        int splices = 0, crossings = 0;
        for (size_t i = 1; i < frames; ++i) {
            if (std::abs(at(i) - at(i - 1)) > 1.5 * steepest + 64) ++splices;
            if (at(i - 1) < 0 && at(i) >= 0) ++crossings;
        }
        std::printf("channel %zu: %.2f Hz peak %.0f splices %d all-crossings %.2f Hz\n", channel,
                    own, peak, splices, double(crossings) * rate / double(frames ? frames : 1));
    }
    for (const auto& gap : gaps)
        std::printf("gap %.3f-%.3f s\n", gap.From, gap.To);
    return 0;
}
