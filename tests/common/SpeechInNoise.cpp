/*
 * Has espeak-ng and ffmpeg make the speech, adds generated noise at a fixed level, and marks which
 * windows hold loud speech and which hold none. The marks and the speech gain are worked out from
 * the speech before the noise goes in, because afterwards the pauses would no longer be silent.
 * MaskedDb sets the gain here and can measure another signal over the same marks. When no speech
 * can be made, only the error text is filled in.
 */
#include "SpeechInNoise.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* Text =
    "Bonjour à tous. Nous allons parler aujourd'hui de l'enregistrement du son sur un ordinateur "
    "portable. Le micro entend la voix, mais aussi le ventilateur, la rue, et le bourdonnement du "
    "secteur. Un bon enregistreur doit garder la voix entière. Il doit aussi retirer le bruit de "
    "fond, sans rendre la voix métallique. Merci de votre attention, et à bientôt.";

// A full-scale sine has a mean square of 0.5, or -3.01 dB, so adding 3.01 puts it at 0. The 1e-20
// floor keeps log10 away from zero: silence reads -196.99.
double LevelDb(const float* x, size_t n) {
    double sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += double(x[i]) * double(x[i]);
    return 10 * std::log10(std::max(sum / double(std::max<size_t>(n, 1)), 1e-20)) + 3.01;
}

// The speech, 44.1 kHz mono 16-bit; empty when it could not be made.
std::vector<int16_t> Spoken(std::string& error) {
    const fs::path dir = fs::temp_directory_path() / ("lutem-speech-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string wav = (dir / "speech.wav").string(), raw = (dir / "speech.raw").string();
    // The text has apostrophes, so the shell gets it in double quotes; && keeps ffmpeg from
    // running on a failed espeak-ng.
    const std::string make = "espeak-ng -v fr -s 150 -w '" + wav + "' \"" + Text +
                             "\" 2>/dev/null && ffmpeg -v error -y -i '" + wav +
                             "' -ar 44100 -ac 1 -f s16le '" + raw + "' 2>/dev/null";
    std::vector<int16_t> pcm;
    if (std::system(make.c_str()) == 0) {
        std::ifstream in(raw, std::ios::binary | std::ios::ate);
        // Opened at its end, the file tells its size in bytes, two to a sample; one that did not
        // open leaves pcm empty.
        pcm.resize(in ? size_t(in.tellg()) / 2 : 0);
        in.seekg(0);
        in.read(reinterpret_cast<char*>(pcm.data()), std::streamsize(pcm.size() * 2));
    }
    fs::remove_all(dir);
    if (pcm.empty()) error = "espeak-ng and ffmpeg made no speech (are they installed?)";
    return pcm;
}

std::vector<float> Noise(const std::string& kind, size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<float> white(0, 1);
    std::vector<float> noise(n);
    float low = 0, lower = 0;
    for (size_t i = 0; i < n; ++i) {
        const float w = white(random);
        if (kind == "white") {
            noise[i] = w;
            continue;
        }
        // Two one-pole low-passes in series, each with its corner near 0.08 * 44100 / (2 * pi),
        // about 560 Hz.
        low += 0.08f * (w - low);
        lower += 0.08f * (low - lower);
        const double t = double(i) / TSpeechInNoise::Rate;
        noise[i] = lower + 0.15f * float(std::sin(2 * std::numbers::pi * 110 * t + seed));
    }
    return noise;
}

} // namespace

double MaskedDb(const std::vector<float>& x, const std::vector<bool>& mask) {
    constexpr size_t window = TSpeechInNoise::Window;
    double sum = 0;
    size_t count = 0;
    for (size_t w = 0; w < mask.size(); ++w) {
        if (!mask[w]) continue;
        for (size_t i = w * window; i < (w + 1) * window && i < x.size(); ++i)
            sum += double(x[i]) * double(x[i]);
        // Counts a whole window even where x ends inside it; the masks made below cover whole
        // windows only.
        count += window;
    }
    return 10 * std::log10(std::max(sum / double(std::max<size_t>(count, 1)), 1e-20)) + 3.01;
}

TSpeechInNoise MakeSpeechInNoise(const std::string& noiseKind, unsigned seed) {
    TSpeechInNoise result;
    const std::vector<int16_t> pcm = Spoken(result.Error);
    if (pcm.empty()) return result;
    constexpr size_t window = TSpeechInNoise::Window;
    const size_t lead = size_t(TSpeechInNoise::LeadSeconds * TSpeechInNoise::Rate);
    std::vector<float> speech(lead + pcm.size(), 0.0f);
    for (size_t i = 0; i < pcm.size(); ++i)
        speech[lead + i] = float(pcm[i]) / 32768.0f;
    const size_t windows = speech.size() / window;
    std::vector<double> level(windows);
    double loudest = -200;
    for (size_t w = 0; w < windows; ++w) {
        level[w] = LevelDb(speech.data() + w * window, window);
        loudest = std::max(loudest, level[w]);
    }
    result.Words.resize(windows);
    result.Pauses.resize(windows);
    for (size_t w = 0; w < windows; ++w)
        result.Words[w] = level[w] > loudest - 25;
    // An amplitude gain, hence the 20: loud windows averaging -26 dB need 6 dB more, a factor of
    // about 2.
    const float gain = float(std::pow(10, (-20 - MaskedDb(speech, result.Words)) / 20));
    // The first and last three windows stay false, as they lack neighbours to check. Samples all
    // at plus or minus one 16-bit step read about -87.3 dB, already too loud for a pause.
    for (size_t w = 3; w + 3 < windows; ++w) {
        bool quiet = w * window >= lead;
        for (size_t v = w - 3; v <= w + 3; ++v)
            quiet = quiet && level[v] < -90;
        result.Pauses[w] = quiet;
    }
    const std::vector<float> noise = Noise(noiseKind, speech.size(), seed);
    const float noiseGain = float(std::pow(10, (-40 - LevelDb(noise.data(), noise.size())) / 20));
    result.Noisy.resize(speech.size());
    for (size_t i = 0; i < speech.size(); ++i)
        result.Noisy[i] = speech[i] * gain + noise[i] * noiseGain;
    return result;
}
