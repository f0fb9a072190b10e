#include "VoiceGate.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

void TVoiceGate::Start(uint32_t sampleRate, uint32_t channels) {
    FChannels = std::max<uint32_t>(channels, 1);
    const auto framesOf = [&](std::chrono::milliseconds length) {
        return size_t(uint64_t(sampleRate) * uint64_t(length.count()) / 1000);
    };
    FWindowFrames = std::max<size_t>(framesOf(Window), 1);
    FPreRollSamples = framesOf(FSettings.PreRoll) * FChannels;
    FHangFrames = framesOf(FSettings.Hang);
    FReady.clear();
    FReadyFrom = 0;
    ForgetPreRoll();
}

void TVoiceGate::ForgetPreRoll() {
    FPreRoll.clear();
    FQuietFrames = 0;
    FListening.store(true, std::memory_order_relaxed);
}

double TVoiceGate::LevelDb(const int16_t* samples, size_t count) {
    if (count == 0) return -200;
    double sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += double(samples[i]) * double(samples[i]);
    const double rms = std::sqrt(sum / double(count));
    // A full-scale sine has an RMS of 32768 / sqrt(2): 0 dB.
    return 20 * std::log10(std::max(rms, 1e-6) * std::numbers::sqrt2 / 32768.0);
}

void TVoiceGate::Take(const int16_t* samples, size_t frames) {
    for (size_t done = 0; done < frames;) {
        const size_t n = std::min(FWindowFrames, frames - done);
        TakeWindow(samples + done * FChannels, n);
        done += n;
    }
}

void TVoiceGate::TakeWindow(const int16_t* samples, size_t frames) {
    const size_t count = frames * FChannels;
    const double level = LevelDb(samples, count);
    if (Listening()) {
        FPreRoll.insert(FPreRoll.end(), samples, samples + count);
        if (FPreRoll.size() > FPreRollSamples)
            FPreRoll.erase(FPreRoll.begin(),
                           FPreRoll.begin() + std::ptrdiff_t(FPreRoll.size() - FPreRollSamples));
        if (level >= FSettings.OpenDb) Open();
        return;
    }
    const size_t at = FReady.size();
    FReady.insert(FReady.end(), samples, samples + count);
    FQuietFrames = level < FSettings.CloseDb ? FQuietFrames + frames : 0;
    if (FQuietFrames >= FHangFrames) {
        // The hang is over: this window ends the stretch, faded out.
        Fade(FReady.data() + at, frames, false);
        ForgetPreRoll();
    }
}

void TVoiceGate::Open() {
    const size_t at = FReady.size();
    FReady.insert(FReady.end(), FPreRoll.begin(), FPreRoll.end());
    Fade(FReady.data() + at, (FReady.size() - at) / FChannels, true);
    FPreRoll.clear();
    FQuietFrames = 0;
    FListening.store(false, std::memory_order_relaxed);
}

// A raised cosine over the first (or last) window of the stretch: the join starts and ends at
// nothing, whatever the level the input had there.
void TVoiceGate::Fade(int16_t* samples, size_t frames, bool in) const {
    const size_t length = std::min(frames, FWindowFrames);
    for (size_t i = 0; i < length; ++i) {
        const size_t frame = in ? i : frames - 1 - i;
        const double gain = 0.5 - 0.5 * std::cos(std::numbers::pi * double(i) / double(length));
        for (size_t c = 0; c < FChannels; ++c) {
            int16_t& sample = samples[frame * FChannels + c];
            sample = int16_t(std::lround(double(sample) * gain));
        }
    }
}

size_t TVoiceGate::Give(uint8_t* dest, size_t bytes) {
    const size_t whole = bytes / sizeof(int16_t) / FChannels * FChannels;
    const size_t samples = std::min(whole, FReady.size() - FReadyFrom);
    if (samples == 0) return 0;
    std::memcpy(dest, FReady.data() + FReadyFrom, samples * sizeof(int16_t));
    FReadyFrom += samples;
    if (FReadyFrom == FReady.size()) {
        FReady.clear();
        FReadyFrom = 0;
    }
    return samples * sizeof(int16_t);
}
