// Background noise reduction: libspeexdsp's preprocessor against WebRTC's noise suppressor, on
// real speech in steady noise 20 dB under it (see TSpeechInNoise). For each library and setting:
// how far the noise between words drops, how far the speech's level moves, and the processor time
// per second of one channel.
//   noise_reduction_bench white|fan
#include "SpeechInNoise.h"

#include <speex/speex_preprocess.h>
#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace {

constexpr size_t Window = TSpeechInNoise::Window; // 10 ms: the frame both libraries take

// NoiseDropDb is positive when the pauses get quieter, SpeechChangeDb is positive when the words
// get louder. MsPerSecond is the time spent on one second of audio.
struct TResult {
    double NoiseDropDb, SpeechChangeDb, MsPerSecond;
};

// Runs `process` over the noisy speech in 10 ms frames, in place.
TResult Measure(const TSpeechInNoise& input, const std::function<void(float*)>& process) {
    // Works on a copy, so each library and setting starts from the same noisy speech and the
    // original remains for the comparison.
    std::vector<float> y = input.Noisy;
    const auto start = std::chrono::steady_clock::now();
    // Only whole frames are processed. A shorter rest at the end stays as it was.
    for (size_t at = 0; at + Window <= y.size(); at += Window)
        process(y.data() + at);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The two differences run in opposite directions: pauses going from -40 to -55 dB give a drop
    // of 15, words going from -20 to -21 dB a change of -1. For the cost, 0.1 s spent on 20 s of
    // audio is 5 ms per second.
    return {MaskedDb(input.Noisy, input.Pauses) - MaskedDb(y, input.Pauses),
            MaskedDb(y, input.Words) - MaskedDb(input.Noisy, input.Words),
            1000 * seconds / (double(y.size()) / TSpeechInNoise::Rate)};
}

// suppressDb is negative: the most the noise may be attenuated, in dB. The state adapts to the
// noise from frame to frame, so each measurement makes its own.
TResult Speex(const TSpeechInNoise& input, int suppressDb) {
    SpeexPreprocessState* state = speex_preprocess_state_init(int(Window), TSpeechInNoise::Rate);
    int on = 1;
    speex_preprocess_ctl(state, SPEEX_PREPROCESS_SET_DENOISE, &on);
    speex_preprocess_ctl(state, SPEEX_PREPROCESS_SET_NOISE_SUPPRESS, &suppressDb);
    std::vector<spx_int16_t> frame(Window);
    const TResult result = Measure(input, [&](float* samples) {
        // The preprocessor takes 16-bit samples, so floats are scaled on the way in and back on
        // the way out, and this conversion is part of the measured time. 0.5 becomes 16384, while
        // 1.0 would become 32768 and is clamped to 32767.
        for (size_t i = 0; i < Window; ++i)
            frame[i] = spx_int16_t(std::clamp(std::lround(samples[i] * 32768.0f), -32768L, 32767L));
        speex_preprocess_run(state, frame.data());
        for (size_t i = 0; i < Window; ++i)
            samples[i] = float(frame[i]) / 32768.0f;
    });
    speex_preprocess_state_destroy(state);
    return result;
}

// Create hands over ownership, so the unique_ptr frees the module after Measure has returned. Like
// Speex, it uses a fresh instance per setting.
TResult WebRtc(const TSpeechInNoise& input, webrtc::NoiseSuppression::Level level) {
    std::unique_ptr<webrtc::AudioProcessing> apm(webrtc::AudioProcessing::Create());
    apm->noise_suppression()->set_level(level);
    apm->noise_suppression()->Enable(true);
    const webrtc::StreamConfig config(TSpeechInNoise::Rate, 1);
    return Measure(input, [&](float* samples) {
        // ProcessStream expects one pointer per channel. The same array serves as input and
        // output, so the frame is changed in place, as Measure expects.
        float* channels[] = {samples};
        // A failed frame is reported but does not stop the run, so a row printed after such
        // messages includes frames that were not processed properly.
        if (apm->ProcessStream(channels, config, config, channels) != 0)
            std::fprintf(stderr, "webrtc: ProcessStream failed\n");
    });
}

} // namespace

int main(int argc, char** argv) {
    const std::string noise = argc > 1 ? argv[1] : "white";
    // Made once and shared by all the settings below, so their rows can be compared directly.
    const TSpeechInNoise input = MakeSpeechInNoise(noise);
    if (!input.Error.empty()) {
        std::fprintf(stderr, "%s\n", input.Error.c_str());
        return 1;
    }
    std::printf("%s noise 20 dB under the speech; %.1f s\n", noise.c_str(),
                double(input.Noisy.size()) / TSpeechInNoise::Rate);
    std::printf("%-28s %12s %14s %16s\n", "", "noise drop", "speech level", "ms per second");
    auto print = [](const char* name, const TResult& r) {
        std::printf("%-28s %9.1f dB %+11.1f dB %13.2f ms\n", name, r.NoiseDropDb, r.SpeechChangeDb,
                    r.MsPerSecond);
    };
    print("speexdsp, -15 dB (default)", Speex(input, -15));
    print("speexdsp, -25 dB", Speex(input, -25));
    print("speexdsp, -30 dB", Speex(input, -30));
    print("webrtc, moderate", WebRtc(input, webrtc::NoiseSuppression::kModerate));
    print("webrtc, high", WebRtc(input, webrtc::NoiseSuppression::kHigh));
    print("webrtc, very high", WebRtc(input, webrtc::NoiseSuppression::kVeryHigh));
    return 0;
}
