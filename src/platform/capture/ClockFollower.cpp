#include "ClockFollower.h"

#include <speex/speex_resampler.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// The delay's control: a proportional-integral loop, critically damped, whose natural period is
// about five minutes. A drift of 100 ppm that starts at once moves the delay by 2 ms at most;
// the measurement's jitter (blocks that arrive a few ms early or late) moves the ratio by a few
// ppm.
constexpr double Omega = 1.0 / 50;         // rad/s
constexpr double Proportional = 2 * Omega; // per second of delay error
constexpr double Integral = Omega * Omega;
// The measured delay is smoothed over about a second before it steers anything.
constexpr double Smoothing = 1.0;
// The ratio never moves faster than this, whatever the measurement says.
constexpr double MaxSlewPerSecond = 20e-6;
// Changes of the ratio smaller than this wait: each change makes speexdsp compute its filter anew.
constexpr double RatioStep = 1e-6;
// speexdsp keeps its fractions in 32-bit arithmetic: a denominator above 65535 overflows when the
// ratio changes.
constexpr uint32_t MaxDenominator = 65535;

} // namespace

struct TClockFollower::TResampler {
    struct TFree {
        void operator()(SpeexResamplerState* state) const { speex_resampler_destroy(state); }
    };
    std::unique_ptr<SpeexResamplerState, TFree> State;
    TFraction Fraction{1, 1};
};

TFraction NearestFraction(double x, uint32_t maxDenominator) {
    if (!(x > 0)) return {0, 1};
    // The continued fraction's convergents, and at the end the best semiconvergent.
    uint64_t p0 = 0, q0 = 1, p1 = 1, q1 = 0;
    double rest = x;
    for (int i = 0; i < 64; ++i) {
        const double whole = std::floor(rest);
        const auto a = static_cast<uint64_t>(whole);
        const uint64_t p2 = a * p1 + p0, q2 = a * q1 + q0;
        if (q2 > maxDenominator || p2 > UINT32_MAX) {
            if (q1 == 0) return {UINT32_MAX, 1}; // larger than any fraction can say
            const uint64_t k = std::min<uint64_t>((maxDenominator - q0) / q1,
                                                  p1 ? (UINT32_MAX - p0) / p1 : UINT64_MAX);
            const uint64_t ps = k * p1 + p0, qs = k * q1 + q0;
            const bool semi = qs > 0 && std::abs(double(ps) / double(qs) - x) <
                                            std::abs(double(p1) / double(q1) - x);
            return semi ? TFraction{uint32_t(ps), uint32_t(qs)}
                        : TFraction{uint32_t(p1), uint32_t(q1)};
        }
        p0 = p1;
        q0 = q1;
        p1 = p2;
        q1 = q2;
        if (rest - whole < 1e-12) break;
        rest = 1 / (rest - whole);
    }
    return {uint32_t(p1), uint32_t(q1)};
}

TClockFollower::TClockFollower(uint32_t channels, uint32_t rate)
    : FChannels(std::max<uint32_t>(channels, 1)), FRate(std::max<uint32_t>(rate, 1)),
      FResampler(std::make_unique<TResampler>()) {
    int error = 0;
    FResampler->State.reset(
        speex_resampler_init_frac(FChannels, 1, 1, FRate, FRate, Quality, &error));
    if (!FResampler->State) throw std::runtime_error(speex_resampler_strerror(error));
}

TClockFollower::~TClockFollower() = default;

void TClockFollower::Push(const int16_t* frames, size_t count, double now) {
    // What was given out is dropped from the front now and then, not at every pull.
    if (FRead > 0 && FRead >= FBuffer.size() / 2) {
        FBuffer.erase(FBuffer.begin(), FBuffer.begin() + std::ptrdiff_t(FRead));
        FRead = 0;
    }
    FBuffer.insert(FBuffer.end(), frames, frames + count * FChannels);
    FLastArrival = now;
    // Nobody takes them (the first source is held up): the oldest go, the buffer stays bounded.
    const auto most = static_cast<size_t>(MaxBuffered * FRate);
    if (Buffered() > most) Drop(Buffered() - most);
}

double TClockFollower::Ratio() const {
    return double(FResampler->Fraction.Numerator) / FResampler->Fraction.Denominator;
}

void TClockFollower::Drop(size_t frames) {
    FRead += std::min(frames, Buffered()) * FChannels;
}

void TClockFollower::Restart() {
    FBuffer.clear();
    FRead = 0;
    FLastArrival = FLastPull = -1;
    FStarted = false;
    speex_resampler_reset_mem(FResampler->State.get());
}

void TClockFollower::Pull(int16_t* out, size_t count, double now, bool steer) {
    SpeexResamplerState* state = FResampler->State.get();
    const double latency = speex_resampler_get_input_latency(state);
    const double age = FLastArrival < 0 ? 0 : std::max(0.0, now - FLastArrival);
    if (!FStarted) {
        std::fill(out, out + count * FChannels, int16_t(0));
        if (FLastArrival < 0) return;
        // Enough to give out these frames and still hold Target: start, from where the delay is
        // Target exactly (the older frames the source had buffered are dropped, never heard).
        const double keep = std::max(0.0, (Target - age) * FRate - latency);
        const auto needed = static_cast<size_t>(std::ceil(keep + double(count) * FRatio)) + 1;
        if (Buffered() < needed) return;
        Drop(Buffered() - needed);
        FStarted = true;
        FDelay = Target;
        FLastPull = now;
    }
    auto available = static_cast<spx_uint32_t>(Buffered());
    auto produced = static_cast<spx_uint32_t>(count);
    speex_resampler_process_interleaved_int(state, FBuffer.data() + FRead, &available, out,
                                            &produced);
    Drop(available);
    if (produced < count) {
        // Ran dry: silence until the source has delivered enough again.
        std::fill(out + size_t(produced) * FChannels, out + count * FChannels, int16_t(0));
        FStarted = false;
        ++FGaps;
        speex_resampler_reset_mem(state);
        return;
    }
    if (!steer) return;
    const double delay = (double(Buffered()) + latency) / FRate + age;
    if (delay > Target + MaxExcess) {
        // A long hold-up's backlog: what is older than Target goes.
        Drop(static_cast<size_t>((delay - Target) * FRate));
        ++FSkips;
        FDelay = Target;
        FLastPull = now;
        return;
    }
    Steer(delay, now);
}

void TClockFollower::Steer(double delay, double now) {
    const double dt = std::clamp(now - FLastPull, 0.0, 1.0);
    FLastPull = now;
    FDelay += (delay - FDelay) * (1 - std::exp(-dt / Smoothing));
    const double error = FDelay - Target;
    FIntegral = std::clamp(FIntegral + Integral * error * dt, -MaxCorrection, MaxCorrection);
    const double wanted =
        1 + std::clamp(Proportional * error + FIntegral, -MaxCorrection, MaxCorrection);
    const double slew = MaxSlewPerSecond * dt;
    FRatio = std::clamp(wanted, FRatio - slew, FRatio + slew);
    if (std::abs(FRatio - FAppliedRatio) >= RatioStep) SetRatio(FRatio);
}

void TClockFollower::SetRatio(double ratio) {
    const TFraction fraction = NearestFraction(ratio, MaxDenominator);
    FAppliedRatio = ratio;
    if (fraction.Numerator == FResampler->Fraction.Numerator &&
        fraction.Denominator == FResampler->Fraction.Denominator)
        return;
    // Input frames per output frame: numerator over denominator.
    speex_resampler_set_rate_frac(FResampler->State.get(), fraction.Numerator, fraction.Denominator,
                                  FRate, FRate);
    FResampler->Fraction = fraction;
}
