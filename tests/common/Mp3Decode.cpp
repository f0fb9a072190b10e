/*
 * Decodes an MP3 with libmpg123 and measures a test tone in the samples: its frequency, its level
 * and the stretches where it falls silent. DecodeMp3 collects interleaved 16-bit samples and the
 * bit rate of each frame, while EndOfWholeFrames walks the frames only to find where the last one
 * ends. The tone functions go through the channels one at a time and combine them so that one bad
 * channel shows in the result: a mismatch gives frequency 0, the weakest channel sets the level,
 * and a gap in one is a gap in all.
 */
#include "Mp3Decode.h"

#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

namespace {

struct HandleDelete {
    void operator()(mpg123_handle* handle) const {
        mpg123_close(handle);
        mpg123_delete(handle);
    }
};

} // namespace

TDecodedMp3 DecodeMp3(const std::string& path) {
    TDecodedMp3 result;
#if MPG123_API_VERSION < 46
    // Libraries before this API version need the call before the first handle is made; later ones
    // do not.
    mpg123_init();
#endif
    int error = MPG123_OK;
    std::unique_ptr<mpg123_handle, HandleDelete> handle(mpg123_new(nullptr, &error));
    if (!handle) {
        result.Error = "mpg123_new failed";
        return result;
    }
    mpg123_param(handle.get(), MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    // Clears the accepted formats, so that only the signed 16-bit ones added below remain. The
    // loop reads the bytes as int16_t and would misread another encoding.
    mpg123_format_none(handle.get());
    for (long rate : {8000L, 11025L, 12000L, 16000L, 22050L, 24000L, 32000L, 44100L, 48000L})
        mpg123_format(handle.get(), rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_open(handle.get(), path.c_str()) != MPG123_OK) {
        result.Error = mpg123_strerror(handle.get());
        return result;
    }
    for (;;) {
        off_t frame = 0;
        unsigned char* audio = nullptr;
        size_t bytes = 0;
        const int status = mpg123_decode_frame(handle.get(), &frame, &audio, &bytes);
        // This status announces the rate and channels and brings no audio, so the loop asks again.
        if (status == MPG123_NEW_FORMAT) {
            int encoding = 0;
            mpg123_getformat(handle.get(), &result.Rate, &result.Channels, &encoding);
            continue;
        }
        if (status == MPG123_DONE) break;
        if (status != MPG123_OK) {
            // Samples decoded before the error stay in the result, so Error and Samples can both
            // be filled.
            result.Error = mpg123_strerror(handle.get());
            break;
        }
        mpg123_frameinfo info{};
        mpg123_info(handle.get(), &info);
        result.FrameBitRates.push_back(info.bitrate);
        result.FrameSamples = static_cast<size_t>(mpg123_spf(handle.get()));
        const auto* samples = reinterpret_cast<const int16_t*>(audio);
        // The count is in values, not frames: 1152 stereo frames are 4608 bytes and add 2304
        // values.
        result.Samples.insert(result.Samples.end(), samples, samples + bytes / 2);
    }
    return result;
}

// The byte offset just past the last frame that could be read, or 0 when the file does not open or
// has none.
uint64_t EndOfWholeFrames(const std::string& path) {
    int error = MPG123_OK;
    std::unique_ptr<mpg123_handle, HandleDelete> handle(mpg123_new(nullptr, &error));
    if (!handle) return 0;
    mpg123_param(handle.get(), MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    if (mpg123_open(handle.get(), path.c_str()) != MPG123_OK) return 0;
    uint64_t end = 0;
    for (;;) {
        const int status = mpg123_framebyframe_next(handle.get());
        if (status == MPG123_NEW_FORMAT) continue;
        // The end of the file and a read error both stop the walk and keep the offset reached so
        // far.
        if (status != MPG123_OK) break;
        mpg123_frameinfo info{};
        mpg123_info(handle.get(), &info);
        // The frame's offset and its whole length, header included.
        end = uint64_t(mpg123_framepos(handle.get())) + uint64_t(info.framesize);
    }
    return end;
}

namespace {

// Far above the coder's noise floor around silence, far below the test tones (half of full scale).
constexpr int16_t kToneThreshold = 1000;

} // namespace

namespace {

// Measures the time between rising zero crossings, leaving out `skip` frames at each end. Fewer
// than two crossings give no period and the result 0.
double ChannelFrequency(const std::vector<int16_t>& samples, int channels, int channel, long rate,
                        size_t skip) {
    const size_t frames = samples.size() / size_t(channels);
    auto at = [&](size_t i) { return double(samples[i * size_t(channels) + size_t(channel)]); };
    // Rising crossings count only after the wave went well below zero, so the coder's noise around
    // silence adds none; the median period ignores the phase jumps at the edges of a gap.
    std::vector<double> periods;
    // Crossing times are never negative, so -1 marks that there is none yet; the first crossing
    // only sets the start of a period.
    double previous = -1;
    bool armed = false;
    for (size_t i = skip + 1; i + skip < frames; ++i) {
        const double a = at(i - 1), b = at(i);
        if (b < -kToneThreshold) armed = true;
        if (armed && a < 0 && b >= 0) {
            // A straight line between the two samples places the crossing between them: with i =
            // 11, a = -300 and b = 100, t is 10 + 0.75. Whole samples would be too coarse for high
            // tones.
            const double t = double(i - 1) + a / (a - b);
            if (previous >= 0) periods.push_back(t - previous);
            previous = t;
            armed = false;
        }
    }
    if (periods.empty()) return 0;
    // Only the middle element has to be in its place, so a full sort is not needed. At 44100 Hz a
    // median period of 100 samples gives 441 Hz.
    std::nth_element(periods.begin(), periods.begin() + periods.size() / 2, periods.end());
    return double(rate) / periods[periods.size() / 2];
}

// The level of one frequency in dB below full scale, by Goertzel's recurrence, which needs no full
// spectrum. Frames run from `from` up to but not including `to`, and -200 means there was too
// little to measure.
double ChannelLevel(const std::vector<int16_t>& samples, int channels, int channel, long rate,
                    double frequency, size_t from, size_t to) {
    to = std::min(to, samples.size() / size_t(std::max(channels, 1)));
    if (to <= from + 1 || rate <= 0) return -200;
    const size_t n = to - from;
    const double w = 2 * std::numbers::pi * frequency / double(rate);
    const double coefficient = 2 * std::cos(w);
    double s1 = 0, s2 = 0, windowSum = 0;
    for (size_t i = 0; i < n; ++i) {
        // A Hann window fades both ends to zero, so that a tone that does not fit the range in
        // whole periods spreads less into other frequencies.
        const double window =
            0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / double(n - 1));
        windowSum += window;
        const double s0 = window * samples[(from + i) * size_t(channels) + size_t(channel)] +
                          coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // Rounding can push the sum slightly below zero, and the square root would then give NaN.
    const double magnitude = std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - coefficient * s1 * s2));
    // A windowed sine of amplitude A yields a magnitude of about A * windowSum / 2, which this
    // turns back into A.
    const double amplitude = 2 * magnitude / windowSum;
    // Half of full scale, 16384, gives about -6 dB. The floor of 0.001 keeps the logarithm finite
    // and ends the scale near -150 dB.
    return 20 * std::log10(std::max(amplitude, 1e-3) / 32767);
}

} // namespace

double ToneFrequency(const std::vector<int16_t>& samples, int channels, long rate, size_t skip) {
    if (channels <= 0) return 0;
    const double first = ChannelFrequency(samples, channels, 0, rate, skip);
    // Channels more than 1 Hz away from the first one give 0, the same answer as no tone at all.
    for (int channel = 1; channel < channels; ++channel)
        if (std::abs(ChannelFrequency(samples, channels, channel, rate, skip) - first) > 1)
            return 0;
    return first;
}

double ToneLevel(const std::vector<int16_t>& samples, int channels, long rate, double frequency,
                 size_t from, size_t to) {
    if (channels <= 0) return -200;
    // Starting at 0 caps the result at full scale.
    double weakest = 0;
    for (int channel = 0; channel < channels; ++channel)
        weakest =
            std::min(weakest, ChannelLevel(samples, channels, channel, rate, frequency, from, to));
    return weakest;
}

std::vector<TToneGap> ToneGaps(const TDecodedMp3& decoded, double minimumSeconds) {
    // Each channel's gaps, then their union: a moment where any channel is silent is a gap.
    std::vector<TToneGap> gaps;
    const size_t frames = decoded.Frames();
    // A tone also dips under the threshold around each zero crossing, so the minimum has to be
    // longer than those few samples or the tone itself counts as gaps.
    const size_t minimum = static_cast<size_t>(minimumSeconds * double(decoded.Rate));
    for (int channel = 0; channel < decoded.Channels; ++channel) {
        // The first frame of the current quiet run. A loud frame closes the run before it and
        // starts the next one behind it, so after a loud frame 5 the value is 6.
        size_t quietSince = 0;
        auto close = [&](size_t end) {
            if (end - quietSince >= minimum)
                gaps.push_back({double(quietSince) / double(decoded.Rate),
                                double(end) / double(decoded.Rate)});
        };
        for (size_t i = 0; i < frames; ++i) {
            const int sample = decoded.Samples[i * size_t(decoded.Channels) + size_t(channel)];
            if (sample > kToneThreshold || sample < -kToneThreshold) {
                close(i);
                quietSince = i + 1;
            }
        }
        // Closes a run that lasts to the end of the file, which no loud frame would end.
        close(frames);
    }
    std::sort(gaps.begin(), gaps.end(),
              [](const TToneGap& a, const TToneGap& b) { return a.From < b.From; });
    std::vector<TToneGap> merged;
    for (const TToneGap& gap : gaps) {
        // Sorted by start, a gap can only overlap the last merged one: 1.0 to 1.5 and 1.4 to 2.0
        // become 1.0 to 2.0. The maximum matters when the later gap lies wholly inside the earlier
        // one.
        if (!merged.empty() && gap.From <= merged.back().To)
            merged.back().To = std::max(merged.back().To, gap.To);
        else
            merged.push_back(gap);
    }
    return merged;
}
