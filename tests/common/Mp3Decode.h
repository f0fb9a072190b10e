#pragma once

// Decodes an MP3 file with libmpg123, frame by frame, for tests that check what the encoder wrote.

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

// Frequency of the left channel from its rising zero crossings, skipping `skip` frames at each end.
double ToneFrequency(const std::vector<int16_t>& samples, int channels, long rate, size_t skip);
