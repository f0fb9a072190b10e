#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

// Records only while there is sound: what an input gives, window by window (10 ms, whatever the
// blocks it comes in), is kept or left out. Listening, it keeps the last PreRoll of the input and
// records nothing; a window at or above OpenDb opens it, and the kept PreRoll is recorded first,
// so the first word is whole. Open, everything is recorded, until Hang has passed without sound:
// without a window at or above CloseDb, lower than OpenDb so that a voice that hovers at the
// threshold does not flap, unless the level of the last CloseSpan windows is below it too (a
// steady noise just under CloseDb, whose windows now and then peek above it, lets it close); then
// it listens again. The recorded stretches are
// joined with a short fade on each side, so a join never clicks.
//
// Levels are RMS in dB of full scale as AES17 counts it: a full-scale sine is 0 dB. One thread
// takes and gives; Listening() may be asked from any thread.
struct TVoiceGateSettings {
    double OpenDb = -40;
    double CloseDb = -46;
    std::chrono::milliseconds PreRoll{1000};
    std::chrono::milliseconds Hang{3000};
};

class TVoiceGate {
public:
    using TSettings = TVoiceGateSettings;
    // Length of a level window, and of the fades at the joins; the span the closing level is
    // taken over, in windows.
    static constexpr std::chrono::milliseconds Window{10};
    static constexpr size_t CloseSpan = 10;

    explicit TVoiceGate(TSettings settings = {}) : FSettings(settings) {}

    // Listening, with nothing kept, for 16-bit interleaved samples of that format.
    void Start(uint32_t sampleRate, uint32_t channels);
    // Listening again, without what was kept before (the input was paused meanwhile).
    void ForgetPreRoll();
    // A block of the input: what is to be recorded joins what Give hands out. The end of a block
    // that does not fill a window waits for the next block.
    void Take(const int16_t* samples, size_t frames);
    // The input ended: the window begun goes where the last one went.
    void Flush();
    // Moves up to `bytes` of what is to be recorded into `dest` (whole frames); returns the bytes
    // moved.
    size_t Give(uint8_t* dest, size_t bytes);
    size_t ReadyBytes() const { return (FReady.size() - FReadyFrom) * sizeof(int16_t); }
    bool Listening() const { return FListening.load(std::memory_order_relaxed); }

    const TSettings& Settings() const { return FSettings; }
    // The level of a stretch of samples, as the gate measures it; very low for digital silence.
    static double LevelDb(const int16_t* samples, size_t count);

private:
    void TakeWindow(const int16_t* samples, size_t frames);
    // The mean power of the last CloseSpan windows, in dB.
    double CloseLevelDb() const;
    void Open();
    void Fade(int16_t* samples, size_t frames, bool in) const;

    TSettings FSettings;
    uint32_t FChannels = 2;
    size_t FWindowFrames = 441;
    size_t FPreRollSamples = 0;
    size_t FHangFrames = 0;
    std::atomic<bool> FListening{true};
    size_t FQuietFrames = 0; // open: how long every window has been below CloseDb
    std::deque<int16_t> FPreRoll;
    std::vector<int16_t> FPartial;   // a window begun
    std::deque<double> FRecentPower; // mean square of the last windows, CloseSpan at most
    std::vector<int16_t> FReady;
    size_t FReadyFrom = 0;
};
