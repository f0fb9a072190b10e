// The input mixed with what the computer plays: the playback's clock followed for an hour of
// simulated drift (its sound stays in step with the input's, without a gap or a click), and a sum
// that never clips while quiet material passes untouched.
#include "ClockFollower.h"
#include "MixLimiter.h"
#include "TwoSourceMixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iostream>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr uint32_t Rate = 44100;
constexpr uint32_t Channels = 2;

// A source on a clock of its own: it makes `rate` frames per second of real time and hands them
// over in blocks of about `block` seconds, each somewhat late (up to `lateness`), as the sound
// server does.
class TClockedSource {
public:
    TClockedSource(double rate, double block, double lateness, unsigned seed)
        : FRate(rate), FBlock(block), FLateness(lateness), FRandom(seed) {
        Schedule(FBlock * std::uniform_real_distribution<double>(0.2, 1.0)(FRandom));
    }
    // When the next block arrives, and how many frames it holds.
    double NextArrival() const { return FArrival; }
    uint64_t Made() const { return FMade; }
    size_t TakeBlock() {
        const auto end = static_cast<uint64_t>(FBlockEnd * FRate);
        const size_t count = size_t(end - FMade);
        FMade = end;
        Schedule(FBlockEnd + FBlock * std::uniform_real_distribution<double>(0.8, 1.2)(FRandom));
        return count;
    }

private:
    void Schedule(double blockEnd) {
        FBlockEnd = blockEnd;
        const double late = std::uniform_real_distribution<double>(0, FLateness)(FRandom);
        FArrival = std::max(FArrival, FBlockEnd + late);
    }

    const double FRate, FBlock, FLateness;
    std::mt19937 FRandom;
    double FBlockEnd = 0, FArrival = 0;
    uint64_t FMade = 0;
};

// One period of a 1050 Hz tone at 44.1 kHz: 42 samples.
constexpr size_t TonePeriod = 42;
constexpr double ToneAmplitude = 12000;
std::array<int16_t, TonePeriod> ToneTable() {
    std::array<int16_t, TonePeriod> table{};
    for (size_t i = 0; i < TonePeriod; ++i)
        table[i] = int16_t(std::lround(
            ToneAmplitude * std::sin(2 * std::numbers::pi * double(i) / double(TonePeriod))));
    return table;
}

struct TDriftResult {
    double WorstOffset = 0; // seconds, the largest distance of the two sources' marks
    size_t Marks = 0;
    double LargestStep = 0;                       // of the playback's tone in the mix
    double QuietestBlock = 1e9, LoudestBlock = 0; // RMS of 10 ms of the tone
    uint64_t Gaps = 0, Skips = 0;
    double Ratio = 1;
};

// Runs the input (the clock) against a playback whose clock is off by `ppm`, for `seconds` of
// simulated time. The input is silent but for a mark (+16000 on the right channel) every 10 s;
// the playback plays a tone on the left channel, and a mark (-16000, right) 0.25 s after each of
// the input's, by its own clock. The mix is checked as it comes out.
TDriftResult RunDrift(double ppm, double seconds) {
    TTwoSourceMixer mixer(Channels, Rate);
    TClockedSource input(Rate, 0.040, 0.004, 1), playback(Rate * (1 + ppm * 1e-6), 0.040, 0.004, 2);
    const double playbackRate = Rate * (1 + ppm * 1e-6);
    const auto tone = ToneTable();
    constexpr double MarkEvery = 10, PlaybackMarkAfter = 0.25;
    auto isMark = [&](uint64_t frame, double rate, double after) {
        const double t = double(frame) / rate - after;
        const double k = std::round((t - 5) / MarkEvery);
        return k >= 0 && frame == uint64_t(std::llround((5 + k * MarkEvery + after) * rate));
    };

    TDriftResult result;
    std::vector<int16_t> block;
    std::vector<uint8_t> out;
    uint64_t outFrame = 0;
    int16_t previous = 0;
    double blockSquares = 0;
    size_t blockFrames = 0;
    std::vector<double> inputMarks, playbackMarks;
    std::array<int16_t, 3> right{}; // the last three right-channel samples
    const uint64_t settled = 2 * Rate;
    while (std::min(input.NextArrival(), playback.NextArrival()) < seconds) {
        const bool fromInput = input.NextArrival() <= playback.NextArrival();
        TClockedSource& source = fromInput ? input : playback;
        const double now = source.NextArrival();
        const uint64_t first = source.Made();
        const size_t count = source.TakeBlock();
        block.resize(count * Channels);
        for (size_t i = 0; i < count; ++i) {
            const uint64_t frame = first + i;
            if (fromInput) {
                block[2 * i] = 0;
                block[2 * i + 1] = isMark(frame, Rate, 0) ? 16000 : 0;
            } else {
                block[2 * i] = tone[frame % TonePeriod];
                block[2 * i + 1] = isMark(frame, playbackRate, PlaybackMarkAfter) ? -16000 : 0;
            }
        }
        if (!fromInput) {
            mixer.Playback(block.data(), block.size() * 2, now);
            continue;
        }
        out.clear();
        mixer.Input(block.data(), block.size() * 2, now, out);
        const auto* mixed = reinterpret_cast<const int16_t*>(out.data());
        for (size_t i = 0; i < out.size() / 4; ++i, ++outFrame) {
            const int16_t left = mixed[2 * i];
            right = {right[1], right[2], mixed[2 * i + 1]};
            if (right[2] > 8000) inputMarks.push_back(double(outFrame));
            // The playback's mark, resampled: a peak between samples, found by a parabola.
            if (right[1] < -8000 && right[1] <= right[0] && right[1] < right[2]) {
                const double a = right[0], b = right[1], c = right[2];
                playbackMarks.push_back(double(outFrame - 1) + 0.5 * (a - c) / (a - 2 * b + c));
            }
            if (outFrame > settled) {
                result.LargestStep =
                    std::max(result.LargestStep, std::abs(double(left) - previous));
                blockSquares += double(left) * left;
                if (++blockFrames == Rate / 100) {
                    const double rms = std::sqrt(blockSquares / blockFrames);
                    result.QuietestBlock = std::min(result.QuietestBlock, rms);
                    result.LoudestBlock = std::max(result.LoudestBlock, rms);
                    blockSquares = 0;
                    blockFrames = 0;
                }
            }
            previous = left;
        }
    }
    result.Marks = std::min(inputMarks.size(), playbackMarks.size());
    for (size_t k = 0; k < result.Marks; ++k) {
        const double offset = (playbackMarks[k] - inputMarks[k]) / Rate - PlaybackMarkAfter;
        if (std::abs(offset) > std::abs(result.WorstOffset)) result.WorstOffset = offset;
    }
    result.Gaps = mixer.Follower().Gaps();
    result.Skips = mixer.Follower().Skips();
    result.Ratio = mixer.Follower().Ratio();
    return result;
}

} // namespace

TEST(ClockFollowerTest, AfterAnHourOf100PpmDriftBothSourcesStayInStepWithoutGapOrClick) {
    const TDriftResult r = RunDrift(100, 3600);
    std::cout << "100 ppm for an hour: worst offset " << r.WorstOffset * 1000 << " ms over "
              << r.Marks << " marks, ratio " << (r.Ratio - 1) * 1e6 << " ppm, largest step "
              << r.LargestStep << ", 10 ms RMS " << r.QuietestBlock << " to " << r.LoudestBlock
              << "\n";
    // One mark every 10 s, on both sides, all found.
    EXPECT_EQ(r.Marks, 360u);
    EXPECT_LT(std::abs(r.WorstOffset), 0.020) << "the playback's sound drifted off the input's";
    EXPECT_NEAR(r.Ratio, 1 + 100e-6, 20e-6) << "the ratio follows the clocks";
    EXPECT_EQ(r.Gaps, 0u);
    EXPECT_EQ(r.Skips, 0u);
    // A clean 1050 Hz tone at 12000 moves at most 1794 from one sample to the next: a dropped
    // or repeated frame moves it further. A gap shows as a quiet 10 ms.
    const double cleanStep = 2 * ToneAmplitude * std::sin(std::numbers::pi * 1050 / Rate);
    EXPECT_LT(r.LargestStep, cleanStep * 1.02 + 4) << "a click";
    const double rms = ToneAmplitude / std::sqrt(2.0);
    EXPECT_GT(r.QuietestBlock, rms * 0.98) << "a gap";
    EXPECT_LT(r.LoudestBlock, rms * 1.02);
}

TEST(ClockFollowerTest, ClocksEitherWayOrTogetherStayInStep) {
    struct TCase {
        double Ppm;
        double Seconds;
    };
    for (const TCase c : {TCase{-300, 600}, TCase{0, 300}, TCase{40, 600}}) {
        const TDriftResult r = RunDrift(c.Ppm, c.Seconds);
        SCOPED_TRACE(std::to_string(c.Ppm) + " ppm");
        std::cout << c.Ppm << " ppm for " << c.Seconds << " s: worst offset "
                  << r.WorstOffset * 1000 << " ms, ratio " << (r.Ratio - 1) * 1e6 << " ppm\n";
        EXPECT_EQ(r.Marks, size_t((c.Seconds - 5) / 10) + 1);
        EXPECT_LT(std::abs(r.WorstOffset), 0.020);
        EXPECT_EQ(r.Gaps + r.Skips, 0u);
        const double cleanStep = 2 * ToneAmplitude * std::sin(std::numbers::pi * 1050 / Rate);
        EXPECT_LT(r.LargestStep, cleanStep * 1.02 + 4);
        EXPECT_GT(r.QuietestBlock, ToneAmplitude / std::sqrt(2.0) * 0.98);
    }
}

TEST(ClockFollowerTest, ThePlaybackWaitsUntilItHasEnoughAndAfterAHoldUpItsBacklogIsDropped) {
    TClockFollower follower(1, Rate);
    std::vector<int16_t> ones(Rate, 1000), out(441);
    // Nothing yet, then less than the delay: silence, and no gap counted.
    follower.Pull(out.data(), 441, 0.01);
    EXPECT_EQ(std::count(out.begin(), out.end(), 0), 441);
    follower.Push(ones.data(), 441, 0.02);
    follower.Pull(out.data(), 441, 0.02);
    EXPECT_EQ(std::count(out.begin(), out.end(), 0), 441);
    // Enough: the playback comes out (after the resampler's ramp), with Target of delay.
    follower.Push(ones.data(), 4410, 0.12);
    follower.Pull(out.data(), 441, 0.12);
    EXPECT_NEAR(out.back(), 1000, 5);
    EXPECT_NEAR(follower.Delay(), TClockFollower::Target, 0.002);
    EXPECT_EQ(follower.Gaps(), 0u);
    // The playback holds up, then brings a second at once: what is older than Target goes.
    follower.Push(ones.data(), Rate, 0.13);
    follower.Pull(out.data(), 441, 0.13);
    EXPECT_EQ(follower.Skips(), 1u);
    follower.Pull(out.data(), 441, 0.14);
    EXPECT_NEAR(follower.Delay(), TClockFollower::Target, 0.02);
    // It stops delivering: silence once what it left is out, counted as a gap.
    for (int i = 0; i < 20; ++i)
        follower.Pull(out.data(), 441, 0.15 + i * 0.01);
    EXPECT_EQ(out.back(), 0);
    EXPECT_EQ(follower.Gaps(), 1u);
}

TEST(ClockFollowerTest, NearestFractionsKeepSpeexdspsDenominatorsSmall) {
    struct TCase {
        double X;
        uint32_t Numerator, Denominator;
    };
    // Next to 1, 15 ppm is the finest step such denominators allow; away from it, far finer.
    for (const TCase c : {TCase{1.0, 1, 1}, TCase{1.0001, 10001, 10000}, TCase{0.9999, 9999, 10000},
                          TCase{1.000004, 1, 1}, TCase{1.00001, 65536, 65535}}) {
        const TFraction f = NearestFraction(c.X, 65535);
        EXPECT_EQ(f.Numerator, c.Numerator) << c.X;
        EXPECT_EQ(f.Denominator, c.Denominator) << c.X;
    }
    const TFraction f = NearestFraction(1.000123456, 65535);
    EXPECT_LE(f.Denominator, 65535u);
    EXPECT_NEAR(double(f.Numerator) / f.Denominator, 1.000123456, 1e-9);
}

namespace {

std::vector<int16_t> Tone(double frequency, double amplitude, size_t frames, uint32_t channels,
                          double phase = 0) {
    std::vector<int16_t> samples(frames * channels);
    for (size_t f = 0; f < frames; ++f)
        for (uint32_t c = 0; c < channels; ++c)
            samples[f * channels + c] = int16_t(std::lround(
                amplitude * 32767 *
                std::sin(2 * std::numbers::pi * frequency * double(f) / Rate + phase + c)));
    return samples;
}

int MaxMagnitude(const std::vector<int16_t>& samples) {
    int most = 0;
    for (int16_t s : samples)
        most = std::max(most, std::abs(int(s)));
    return most;
}

double Rms(const std::vector<int16_t>& samples, size_t from) {
    double squares = 0;
    for (size_t i = from; i < samples.size(); ++i)
        squares += double(samples[i]) * samples[i];
    return std::sqrt(squares / double(samples.size() - from));
}

} // namespace

TEST(MixLimiterTest, QuietMaterialPassesSampleForSample) {
    for (const uint32_t channels : {1u, 2u}) {
        TMixLimiter limiter(channels, Rate);
        // Each at -8 dB: the sum's peaks stay below -1 dB.
        const auto a = Tone(440, 0.4, Rate, channels), b = Tone(1000, 0.4, Rate, channels, 1);
        std::vector<int16_t> out(a.size());
        limiter.Mix(a.data(), b.data(), out.data(), Rate);
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(out[i], a[i] + b[i]) << "sample " << i << ", " << channels << " channels";
        EXPECT_EQ(limiter.Gain(), 1.0);
    }
}

TEST(MixLimiterTest, TwoFullScaleTonesNeverClipAndKeepTheirLevel) {
    struct TCase {
        double A, B;
    };
    for (const TCase c : {TCase{1.0, 1.0}, TCase{1.0, 0.3}, TCase{-1.0, -1.0}}) {
        TMixLimiter limiter(Channels, Rate);
        auto a = Tone(440, std::abs(c.A), 2 * Rate, Channels),
             b = Tone(1000, std::abs(c.B), 2 * Rate, Channels);
        if (c.A < 0) {
            // Both at the most negative value at once, for a while: the worst sum there is.
            std::fill(a.begin(), a.begin() + 2000, int16_t(-32768));
            std::fill(b.begin(), b.begin() + 2000, int16_t(-32768));
        }
        std::vector<int16_t> out(a.size());
        // In blocks, as the capture hands them over.
        for (size_t at = 0; at < out.size(); at += 1764 * Channels) {
            const size_t frames = std::min<size_t>(1764, (out.size() - at) / Channels);
            limiter.Mix(a.data() + at, b.data() + at, out.data() + at, frames);
        }
        SCOPED_TRACE(std::to_string(c.A) + " + " + std::to_string(c.B));
        EXPECT_LE(MaxMagnitude(out), TMixLimiter::Threshold) << "clipped";
        // Limited, not halved: the last second keeps most of the level the sum can have.
        EXPECT_GT(MaxMagnitude(std::vector<int16_t>(out.end() - Rate, out.end())),
                  TMixLimiter::Threshold * 0.97);
    }
}

TEST(MixLimiterTest, AfterALoudPassageTheGainComesBackAndQuietMaterialPassesAgain) {
    TMixLimiter limiter(Channels, Rate);
    const auto loud = Tone(440, 0.9, Rate / 2, Channels),
               quiet = Tone(440, 0.2, 4 * Rate, Channels);
    std::vector<int16_t> out(loud.size());
    limiter.Mix(loud.data(), loud.data(), out.data(), Rate / 2);
    EXPECT_LT(limiter.Gain(), 0.6);
    const std::vector<int16_t> silence(quiet.size(), 0);
    std::vector<int16_t> after(quiet.size());
    limiter.Mix(quiet.data(), silence.data(), after.data(), 4 * Rate);
    // Rising slowly: no jump in the level right after the loud passage...
    const double early = Rms(std::vector<int16_t>(after.begin(), after.begin() + 441 * 2), 0);
    EXPECT_LT(early, Rms(quiet, 0) * 0.7);
    // ...and untouched again within three seconds.
    EXPECT_EQ(limiter.Gain(), 1.0);
    for (size_t i = 3 * Rate * Channels; i < after.size(); ++i)
        ASSERT_EQ(after[i], quiet[i]) << i;
}

TEST(TwoSourceMixerTest, BlocksCutInsideAFrameLoseNothingAndTheInputComesOutInStep) {
    TTwoSourceMixer mixer(Channels, Rate);
    const auto input = Tone(300, 0.3, Rate, Channels);
    std::vector<uint8_t> bytes(input.size() * 2), out;
    std::memcpy(bytes.data(), input.data(), bytes.size());
    // Odd sizes, and no playback at all: the input alone, held back by Target, every byte kept.
    size_t at = 0;
    double now = 0;
    for (size_t step = 1001; at < bytes.size(); step = step == 1001 ? 3333 : 1001) {
        const size_t n = std::min(step, bytes.size() - at);
        mixer.Input(bytes.data() + at, n, now += 0.02, out);
        at += n;
    }
    const size_t held = size_t(std::lround(TClockFollower::Target * Rate));
    ASSERT_EQ(out.size(), bytes.size() - held * Channels * 2);
    EXPECT_EQ(std::memcmp(out.data(), bytes.data(), out.size()), 0);
    mixer.Flush(now, out);
    ASSERT_EQ(out.size(), bytes.size());
    EXPECT_EQ(std::memcmp(out.data(), bytes.data(), out.size()), 0);
}
