// The voice gate: what a voice-activated recording keeps of its input.
#include "VoiceGate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <optional>
#include <random>
#include <vector>

namespace {

constexpr uint32_t Rate = 44100;
constexpr size_t Channels = 2;

// A stretch of input: a 1 kHz tone at that level (dB of full scale, a full-scale sine 0 dB) over
// the input's own floor, or the floor alone when there is no level. The floor is a hum at -50 dB
// (a laptop's mains) with a little noise: a join cut into it without a fade would click.
struct TStretch {
    double Seconds;
    std::optional<double> ToneDb;
    std::optional<double> NoiseDb = std::nullopt; // and a steady white noise at that level
};

std::vector<int16_t> Input(const std::vector<TStretch>& stretches) {
    std::vector<int16_t> samples;
    std::mt19937 random(7);
    std::uniform_int_distribution<int> noise(-2, 2);
    std::normal_distribution<double> white(0, 1);
    const double hum = 32767 * std::pow(10, -50.0 / 20);
    size_t frame = 0;
    for (const TStretch& stretch : stretches) {
        const double amplitude = stretch.ToneDb ? 32767 * std::pow(10, *stretch.ToneDb / 20) : 0;
        // A full-scale sine's RMS is 32768 / sqrt(2): a noise of that RMS is at 0 dB.
        const double deviation =
            stretch.NoiseDb ? 32768 / std::sqrt(2.0) * std::pow(10, *stretch.NoiseDb / 20) : 0;
        for (size_t i = 0; i < size_t(stretch.Seconds * Rate); ++i, ++frame) {
            const double t = double(frame) / Rate;
            const double tone = amplitude * std::sin(2 * std::numbers::pi * 1000 * t) +
                                hum * std::sin(2 * std::numbers::pi * 100 * t);
            for (size_t c = 0; c < Channels; ++c)
                samples.push_back(
                    int16_t(std::lround(tone + deviation * white(random)) + noise(random)));
        }
    }
    return samples;
}

// The input through a gate in blocks of `blockFrames`, as a recording reads it; what the gate
// hands out is taken in pieces of another size.
std::vector<int16_t> Gated(const std::vector<int16_t>& input, size_t blockFrames,
                           TVoiceGateSettings settings = {}) {
    TVoiceGate gate(settings);
    gate.Start(Rate, Channels);
    std::vector<int16_t> out;
    std::vector<uint8_t> piece(3000 * 4);
    for (size_t at = 0; at < input.size(); at += blockFrames * Channels) {
        const size_t frames = std::min(blockFrames, (input.size() - at) / Channels);
        gate.Take(input.data() + at, frames);
        while (const size_t bytes = gate.Give(piece.data(), piece.size())) {
            EXPECT_EQ(bytes % (Channels * 2), 0u) << "whole frames only";
            const auto* samples = reinterpret_cast<const int16_t*>(piece.data());
            out.insert(out.end(), samples, samples + bytes / 2);
        }
    }
    return out;
}

double Seconds(const std::vector<int16_t>& samples) {
    return double(samples.size() / Channels) / Rate;
}

// Where the tone is: stretches, in seconds of the samples, where a sample louder than the noise
// comes at least every millisecond.
std::vector<std::pair<double, double>> ToneStretches(const std::vector<int16_t>& samples) {
    std::vector<std::pair<double, double>> found;
    const size_t frames = samples.size() / Channels;
    std::optional<size_t> start;
    size_t last = 0;
    for (size_t i = 0; i < frames; ++i) {
        if (std::abs(samples[i * Channels]) < 500) continue;
        if (start && i - last > Rate / 1000) {
            found.emplace_back(double(*start) / Rate, double(last) / Rate);
            start.reset();
        }
        if (!start) start = i;
        last = i;
    }
    if (start) found.emplace_back(double(*start) / Rate, double(last) / Rate);
    return found;
}

} // namespace

TEST(VoiceGateTest, KeepsEachSoundWithASecondBeforeItAndThreeAfterWhateverTheBlockSizes) {
    // 4 s of nothing, 2 s of tone, 8 s of nothing, 2 s of tone, 4 s of nothing.
    const std::vector<int16_t> input =
        Input({{4, std::nullopt}, {2, -20}, {8, std::nullopt}, {2, -20}, {4, std::nullopt}});
    const std::vector<int16_t> first = Gated(input, 4096);
    for (const size_t block : {4096u, 1234u, 441u, 17640u}) {
        SCOPED_TRACE(block);
        const std::vector<int16_t> out = Gated(input, block);
        EXPECT_TRUE(out == first) << "the same windows, the same recording";
        // Each tone with its second before and its three after: 6 s each.
        EXPECT_NEAR(Seconds(out), 12.0, 0.02);
        const auto tones = ToneStretches(out);
        ASSERT_EQ(tones.size(), 2u);
        // The second before a sound is counted in whole windows: up to one more.
        EXPECT_NEAR(tones[0].first, 1.0, 0.011);
        EXPECT_NEAR(tones[0].second, 3.0, 0.011);
        EXPECT_NEAR(tones[1].first, 7.0, 0.021);
        EXPECT_NEAR(tones[1].second, 9.0, 0.021);
        // Between the tones, at the start, the join and the end: the floor, without a click (a
        // step no 100 Hz hum at -50 dB makes).
        const size_t frames = out.size() / Channels;
        int loudest = 0, steepest = 0;
        for (size_t i = 1; i < frames; ++i) {
            const double t = double(i) / Rate;
            const bool inTone = (t > tones[0].first - 0.002 && t < tones[0].second + 0.002) ||
                                (t > tones[1].first - 0.002 && t < tones[1].second + 0.002);
            if (inTone) continue;
            for (size_t c = 0; c < Channels; ++c) {
                const int sample = out[i * Channels + c];
                loudest = std::max(loudest, std::abs(sample));
                steepest = std::max(steepest, std::abs(sample - out[(i - 1) * Channels + c]));
            }
        }
        EXPECT_LE(loudest, 110) << "the floor alone between the tones";
        EXPECT_LE(steepest, 8) << "a click at a join";
        EXPECT_EQ(out[0], 0) << "the recording starts at nothing";
    }
}

TEST(VoiceGateTest, OpensAtItsThresholdAndClosesOnlyWellBelowIt) {
    struct TCase {
        const char* What;
        std::vector<TStretch> Stretches;
        double Seconds; // recorded
    };
    const std::vector<TCase> cases = {
        {"a level between the two thresholds does not open it",
         {{1, std::nullopt}, {5, -43}, {1, std::nullopt}},
         0},
        {"at the threshold it opens", {{2, std::nullopt}, {1, -39.5}, {4, std::nullopt}}, 5},
        {"below the threshold it stays shut", {{2, std::nullopt}, {1, -42}, {4, std::nullopt}}, 0},
        {"once open, that level keeps it open",
         {{2, std::nullopt}, {1, -20}, {5, -43}, {4, std::nullopt}},
         1 + 1 + 5 + 3},
        {"pauses between words shorter than the hang are kept",
         {{2, std::nullopt}, {1, -20}, {2.5, std::nullopt}, {1, -20}, {5, std::nullopt}},
         1 + 1 + 2.5 + 1 + 3},
        // With the hum, the floor is then at -46.2 dB, one window in twenty above -46 dB.
        {"a steady noise just under the closing level lets it close on time",
         {{2, std::nullopt, -48.5}, {1, -20, -48.5}, {6, std::nullopt, -48.5}},
         1 + 1 + 3},
        // The floor at -45.5 dB.
        {"a steady noise just over it keeps it open",
         {{2, std::nullopt, -47}, {1, -20, -47}, {6, std::nullopt, -47}},
         1 + 1 + 6},
        {"a sound soon after the close records nothing twice",
         {{2, std::nullopt}, {1, -20}, {3.5, std::nullopt}, {1, -20}, {4, std::nullopt}},
         1 + 1 + 3 + 0.5 + 1 + 3},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_NEAR(Seconds(Gated(Input(c.Stretches), 4096)), c.Seconds, 0.03);
    }
}

TEST(VoiceGateTest, ListensAgainWithoutWhatItKeptBeforeAPause) {
    TVoiceGate gate;
    gate.Start(Rate, Channels);
    EXPECT_TRUE(gate.Listening());
    const std::vector<int16_t> quiet = Input({{1, std::nullopt}});
    gate.Take(quiet.data(), quiet.size() / Channels);
    EXPECT_EQ(gate.ReadyBytes(), 0u) << "nothing recorded while it listens";
    gate.ForgetPreRoll();
    const std::vector<int16_t> loud = Input({{0.5, -20}});
    gate.Take(loud.data(), loud.size() / Channels);
    EXPECT_FALSE(gate.Listening());
    EXPECT_EQ(gate.ReadyBytes(), loud.size() * 2) << "the sound alone: the quiet was forgotten";
}
