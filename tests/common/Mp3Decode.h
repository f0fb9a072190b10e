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

// Where the last whole MPEG audio frame of a file ends, in bytes from its start, as libmpg123 walks
// its frames one by one (a cut frame at the end is not whole); 0 when it finds none.
uint64_t EndOfWholeFrames(const std::string& path);

// Frequency of the tone from the median period between rising zero crossings, skipping `skip`
// frames at each end; gaps in the tone do not move it. Every channel must carry it: 0 when one
// channel's frequency differs from the left's by more than 1 Hz (a dead or a wrong channel).
double ToneFrequency(const std::vector<int16_t>& samples, int channels, long rate, size_t skip);

// The level of a tone at `frequency` in dB below full scale (a full-scale sine is 0 dB), measured
// over frames `from` to `to` (Goertzel's filter on a Hann window), in the channel where it is
// weakest: a dead channel shows. Another tone a few hundred hertz away hardly moves it: two tones
// mixed are told apart.
double ToneLevel(const std::vector<int16_t>& samples, int channels, long rate, double frequency,
                 size_t from = 0, size_t to = SIZE_MAX);

// Stretches, in seconds from the start, where no tone sounds for at least `minimumSeconds` in one
// channel or more (the start and the end of the file included), in order and not overlapping.
struct TToneGap {
    double From = 0, To = 0;
};
std::vector<TToneGap> ToneGaps(const TDecodedMp3& decoded, double minimumSeconds);
