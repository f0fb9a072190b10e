/*
 * Take cuts the input into windows and hands each to TakeWindow, which measures it and then either
 * holds it in the pre-roll while listening or appends it to FReady while open. Open moves the
 * pre-roll into FReady, and a hang that runs out goes back to listening through ForgetPreRoll.
 * Give drains FReady from FReadyFrom on. Start comes before the first Take, since the other
 * methods count in the sizes it sets.
 */
#include "VoiceGate.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

void TVoiceGate::Start(uint32_t sampleRate, uint32_t channels) {
    // Flush and Give divide by FChannels, so it must not be zero.
    FChannels = std::max<uint32_t>(channels, 1);
    const auto framesOf = [&](std::chrono::milliseconds length) {
        return size_t(uint64_t(sampleRate) * uint64_t(length.count()) / 1000);
    };
    // 44100 Hz gives 441 frames. A rate under 100 Hz would give 0, and Take's loop would then
    // never advance.
    FWindowFrames = std::max<size_t>(framesOf(Window), 1);
    // Counted in samples of all channels, while the hang is in frames: at 44100 Hz stereo, 1000 ms
    // is 88200 samples and 3000 ms is 132300 frames.
    FPreRollSamples = framesOf(FSettings.PreRoll) * FChannels;
    FHangFrames = framesOf(FSettings.Hang);
    FReady.clear();
    FReadyFrom = 0;
    FPartial.clear();
    ForgetPreRoll();
}

// FReady is left alone, so what was already recorded can still be given out.
void TVoiceGate::ForgetPreRoll() {
    FPreRoll.clear();
    FRecentPower.clear();
    FQuietFrames = 0;
    FListening.store(true, std::memory_order_relaxed);
}

namespace {

double MeanSquare(const int16_t* samples, size_t count) {
    double sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += double(samples[i]) * double(samples[i]);
    return count ? sum / double(count) : 0;
}

// A full-scale sine, whose mean square is 32768^2 / 2, is 0 dB.
double PowerDb(double meanSquare) {
    // The floor keeps log10 away from zero: digital silence comes out at about -207 dB.
    return 10 * std::log10(std::max(meanSquare, 1e-12) * 2 / (32768.0 * 32768.0));
}

} // namespace

double TVoiceGate::LevelDb(const int16_t* samples, size_t count) {
    return PowerDb(MeanSquare(samples, count));
}

void TVoiceGate::Take(const int16_t* samples, size_t frames) {
    const size_t window = FWindowFrames * FChannels;
    size_t done = 0;
    const size_t count = frames * FChannels;
    if (!FPartial.empty()) {
        done = std::min(count, window - FPartial.size());
        FPartial.insert(FPartial.end(), samples, samples + done);
        if (FPartial.size() < window) return;
        TakeWindow(FPartial.data(), FWindowFrames);
        FPartial.clear();
    }
    for (; count - done >= window; done += window)
        TakeWindow(samples + done, FWindowFrames);
    FPartial.assign(samples + done, samples + count);
}

void TVoiceGate::Flush() {
    if (FPartial.empty()) return;
    const std::vector<int16_t> rest = std::move(FPartial);
    FPartial.clear();
    // The last window may be short: it is measured over its own length.
    TakeWindow(rest.data(), rest.size() / FChannels);
}

double TVoiceGate::CloseLevelDb() const {
    double sum = 0;
    for (const double power : FRecentPower)
        sum += power;
    return PowerDb(FRecentPower.empty() ? 0 : sum / double(FRecentPower.size()));
}

void TVoiceGate::TakeWindow(const int16_t* samples, size_t frames) {
    const size_t count = frames * FChannels;
    const double power = MeanSquare(samples, count);
    const double level = PowerDb(power);
    // Added before the level is judged, so CloseLevelDb counts this window too.
    FRecentPower.push_back(power);
    if (FRecentPower.size() > CloseSpan) FRecentPower.pop_front();
    if (Listening()) {
        // Kept before the level is tested, so that Open also records the window that opened the
        // gate.
        FPreRoll.insert(FPreRoll.end(), samples, samples + count);
        if (FPreRoll.size() > FPreRollSamples)
            FPreRoll.erase(FPreRoll.begin(),
                           FPreRoll.begin() + std::ptrdiff_t(FPreRoll.size() - FPreRollSamples));
        if (level >= FSettings.OpenDb) Open();
        return;
    }
    // An index and not a pointer, since the insert may move the buffer.
    const size_t at = FReady.size();
    FReady.insert(FReady.end(), samples, samples + count);
    // The hang starts again only at a window above the closing level in a span above it too: it
    // counts from the sound's end, and a steady noise's odd window does not hold it open.
    const bool sound = level >= FSettings.CloseDb && CloseLevelDb() >= FSettings.CloseDb;
    // At 44100 Hz, 132300 hang frames are 300 quiet windows of 441 in a row.
    FQuietFrames = sound ? 0 : FQuietFrames + frames;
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
        // The gain is 0 at i = 0 and 0.5 halfway. Fading out, i counts back from the last frame,
        // so the stretch ends on zero.
        const double gain = 0.5 - 0.5 * std::cos(std::numbers::pi * double(i) / double(length));
        for (size_t c = 0; c < FChannels; ++c) {
            int16_t& sample = samples[frame * FChannels + c];
            sample = int16_t(std::lround(double(sample) * gain));
        }
    }
}

size_t TVoiceGate::Give(uint8_t* dest, size_t bytes) {
    // Rounded down to whole frames: 1023 bytes of stereo become 510 samples, 1020 bytes.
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
