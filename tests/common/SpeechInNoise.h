#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Real speech in steady noise, to measure a noise reducer by: the speech (French, made by
// espeak-ng, 44.1 kHz mono) at a usual microphone level, its loud windows at -20 dB of full scale,
// with noise 20 dB under it, after LeadSeconds of the noise alone (a recording starts before
// anyone speaks). Levels in dB of full scale, a full-scale sine at 0 dB; windows of 10 ms.
struct TSpeechInNoise {
    static constexpr uint32_t Rate = 44100;
    static constexpr size_t Window = Rate / 100;
    static constexpr double LeadSeconds = 3.0;

    std::vector<float> Noisy; // speech + noise, in [-1, 1]
    std::vector<bool> Words;  // windows where the speech is loud (within 25 dB of its loudest)
    std::vector<bool> Pauses; // windows between words, 30 ms clear of any speech, after the lead
    std::string Error;        // why there is none (espeak-ng or ffmpeg missing...)
};

// "white" noise, or a "fan": a rumble under 600 Hz with its blade tone at 110 Hz; `seed` makes
// another noise of the same kind (another channel's).
TSpeechInNoise MakeSpeechInNoise(const std::string& noise, unsigned seed = 11);
// Power average, in dB, of the windows of `x` that `mask` selects.
double MaskedDb(const std::vector<float>& x, const std::vector<bool>& mask);
