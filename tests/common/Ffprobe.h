#pragma once

// What ffprobe, the FFmpeg tool that players built on FFmpeg (mpv, VLC's demuxer...) share, reads
// in a file: its chapters, its tags and its length. For tests of what other programs see.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct TProbedChapter {
    double Start = 0, End = 0; // seconds
    std::string Title;
};

struct TProbe {
    std::string Error; // ffprobe's complaints, or why it could not run; empty when none
    double Duration = 0;
    std::map<std::string, std::string> Tags; // the format's tags, by FFmpeg's names (date, encoder)
    std::vector<TProbedChapter> Chapters;
};

TProbe Ffprobe(const std::string& path);

// The file as FFmpeg's decoder plays it: 16-bit samples, interleaved, in the file's channels;
// empty when it could not decode it.
std::vector<int16_t> FfmpegSamples(const std::string& path);
