#pragma once

// Decodes an MP3 file with libmpg123, frame by frame, for tests that check what the encoder wrote.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct TDecodedMp3 {
    std::string Error; // empty when the whole file decoded cleanly
    long Rate = 0;
    int Channels = 0;
    std::vector<int16_t> Samples;   // interleaved
    std::vector<int> FrameBitRates; // kbit/s of each frame
    size_t FrameSamples = 0;        // samples per channel in one frame
    size_t Frames() const { return Channels ? Samples.size() / size_t(Channels) : 0; }
};

TDecodedMp3 DecodeMp3(const std::string& path);

// Frequency of the left channel from the median period between its rising zero crossings,
// skipping `skip` frames at each end. Gaps in the tone do not move it.
double ToneFrequency(const std::vector<int16_t>& samples, int channels, long rate, size_t skip);

// The level of a tone at `frequency` in the left channel, in dB below full scale (a full-scale
// sine is 0 dB), measured over frames `from` to `to` (Goertzel's filter on a Hann window). Another
// tone a few hundred hertz away hardly moves it: two tones mixed are told apart.
double ToneLevel(const std::vector<int16_t>& samples, int channels, long rate, double frequency,
                 size_t from = 0, size_t to = SIZE_MAX);

// Stretches of the left channel, in seconds from the start, where no tone sounds for at least
// `minimumSeconds` (the start and the end of the file included).
struct TToneGap {
    double From = 0, To = 0;
};
std::vector<TToneGap> ToneGaps(const TDecodedMp3& decoded, double minimumSeconds);
