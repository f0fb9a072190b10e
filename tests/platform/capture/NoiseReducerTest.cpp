// Background noise taken out of a microphone: measured on real speech in steady noise, each
// channel with a noise of its own, fed in blocks that cut frames, as a capture device delivers.
#include "NoiseReducer.h"
#include "SpeechInNoise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Left and right through one reducer, in blocks of `block` bytes; the channels of what came out.
std::array<std::vector<float>, 2> Reduced(const TSpeechInNoise& left, const TSpeechInNoise& right,
                                          size_t block) {
    const size_t frames = std::min(left.Noisy.size(), right.Noisy.size());
    std::vector<int16_t> interleaved(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        interleaved[2 * i] = int16_t(std::lround(left.Noisy[i] * 32767));
        interleaved[2 * i + 1] = int16_t(std::lround(right.Noisy[i] * 32767));
    }
    TNoiseReducer reducer(TSpeechInNoise::Rate, 2);
    std::vector<uint8_t> out;
    const auto* bytes = reinterpret_cast<const uint8_t*>(interleaved.data());
    const size_t total = interleaved.size() * 2;
    for (size_t at = 0; at < total; at += block)
        reducer.Process(bytes + at, std::min(block, total - at), out);
    reducer.Flush(out);
    EXPECT_EQ(out.size(), total) << "every byte comes out, in order";
    std::array<std::vector<float>, 2> channels;
    for (size_t i = 0; i + 4 <= out.size(); i += 4)
        for (size_t c = 0; c < 2; ++c) {
            int16_t sample;
            std::memcpy(&sample, out.data() + i + 2 * c, 2);
            channels[c].push_back(float(sample) / 32768.0f);
        }
    return channels;
}

} // namespace

TEST(NoiseReducerTest, TakesTheNoiseBetweenWordsDownAtLeast12DbAndKeepsTheVoiceWithin3Db) {
    for (const char* noise : {"white", "fan"}) {
        SCOPED_TRACE(noise);
        const TSpeechInNoise left = MakeSpeechInNoise(noise, 11);
        const TSpeechInNoise right = MakeSpeechInNoise(noise, 12);
        if (!left.Error.empty()) {
            if (std::getenv("LUTEM_REQUIRE_PULSE")) FAIL() << left.Error; // CI has them
            GTEST_SKIP() << left.Error;
        }
        // 1234 bytes: blocks that end inside a frame, and inside a sample.
        const auto out = Reduced(left, right, 1234);
        for (size_t c = 0; c < 2; ++c) {
            const TSpeechInNoise& in = c == 0 ? left : right;
            const double drop = MaskedDb(in.Noisy, in.Pauses) - MaskedDb(out[c], in.Pauses);
            const double speech = MaskedDb(out[c], in.Words) - MaskedDb(in.Noisy, in.Words);
            std::printf("%s, channel %zu: noise between words %.1f dB lower, speech %+.1f dB\n",
                        noise, c, drop, speech);
            EXPECT_GE(drop, 12.0) << "channel " << c;
            EXPECT_LE(std::abs(speech), 3.0) << "channel " << c;
        }
    }
}

TEST(NoiseReducerTest, RefusesARateItCannotWorkIn) {
    EXPECT_THROW(TNoiseReducer(44101, 2), std::runtime_error);
    EXPECT_NO_THROW(TNoiseReducer(48000, 1));
}
