#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Keeps a second sound source in step with a first one that sets the pace. The two run on clocks
// of their own (a USB microphone and the built-in card drift apart by tens of ppm), so counting
// frames is not enough: what the second delivers waits in a buffer, and comes out through
// libspeexdsp's resampler at a ratio steered so that its delay stays at Target. The ratio moves
// slowly (a proportional-integral control of the delay, a few ppm at a time), so no frame is
// dropped or repeated and the pitch never jumps.
//
// The delay is how much later a sound of the second source comes out than a sound of the first
// made at the same moment: what is buffered, plus the resampler's own latency, plus how long ago
// the second source's newest frame arrived. The caller says when each block arrived (`now`, in
// seconds of a steady clock) and holds the first source back by Target, so the two come out
// together.
//
// Only when the second source stops delivering (the buffer runs dry) does its sound pause, and
// when it comes back after a long hold-up with more than MaxExcess of backlog, the backlog is
// dropped. Not thread-safe: the caller serialises.
class TClockFollower {
public:
    static constexpr double Target = 0.080;       // seconds
    static constexpr double MaxExcess = 0.300;    // seconds of backlog above Target kept
    static constexpr double MaxCorrection = 2e-3; // of the ratio, either way
    static constexpr int Quality = 4;             // of speexdsp's resampler, 0 to 10
    static constexpr double MaxBuffered = 2.0;    // seconds: beyond, the oldest frames go

    TClockFollower(uint32_t channels, uint32_t rate);
    ~TClockFollower();
    TClockFollower(const TClockFollower&) = delete;
    TClockFollower& operator=(const TClockFollower&) = delete;

    // Frames of the second source (16-bit, interleaved) that arrived at `now`.
    void Push(const int16_t* frames, size_t count, double now);
    // `count` frames of the second source for the first source's frames that arrived at `now`:
    // silence until the buffer holds enough, and where it ran dry. `steer`: false when the first
    // source's frames come out ahead of their time (the delay then measured is not the usual one).
    void Pull(int16_t* out, size_t count, double now, bool steer = true);
    // Forgets what is buffered: the second source starts afresh (after a pause of both).
    void Restart();

    // The delay as last measured, smoothed, in seconds.
    double Delay() const { return FDelay; }
    // Frames of the second source taken for each frame given out.
    double Ratio() const;
    // Times the buffer ran dry after the second source had started, and times a backlog was
    // dropped.
    uint64_t Gaps() const { return FGaps; }
    uint64_t Skips() const { return FSkips; }

private:
    struct TResampler;
    size_t Buffered() const { return (FBuffer.size() - FRead) / FChannels; }
    void Drop(size_t frames);
    void Steer(double delay, double now);
    void SetRatio(double ratio);

    const uint32_t FChannels, FRate;
    std::unique_ptr<TResampler> FResampler;
    std::vector<int16_t> FBuffer; // what the second source delivered, from FRead on
    size_t FRead = 0;
    double FLastArrival = -1; // when the second source's newest frames came; -1: none yet
    double FLastPull = -1;
    bool FStarted = false; // the buffer held enough, and what it holds is given out
    double FDelay = Target;
    double FRatio = 1, FAppliedRatio = 1;
    double FIntegral = 0;
    uint64_t FGaps = 0, FSkips = 0;
};

// The fraction nearest to `x` whose denominator is at most `maxDenominator`.
struct TFraction {
    uint32_t Numerator, Denominator;
};
TFraction NearestFraction(double x, uint32_t maxDenominator);
