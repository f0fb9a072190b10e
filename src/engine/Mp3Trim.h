#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Cutting a recording to a part of it without decoding it: the MP3 frames between two times are
// copied byte for byte, so nothing of the sound's quality is lost, and the cut falls on frame
// boundaries (26 ms at 44.1 kHz).
//
// A frame may take part of its data from the frames before it (the bit reservoir). The first
// frame kept is therefore preceded by as many of those as hold its data, made silent (their side
// information cleared, their bytes kept): the trimmed file starts with a few hundredths of a
// second of silence, then the sound, never with the noise a frame decoded without its data makes.
//
// The ID3v2 block the file starts with is kept, its chapters inside the part moved by the cut's
// start and the others left out; the closing ID3v1 block is kept. An encoder's Info/Xing header
// frame, whose counts would be the whole file's, is left out.

struct TMp3Trim {
    std::string Error;   // empty when the target holds the part, on the disk
    uint64_t Frames = 0; // frames written, the silent ones included
    double Seconds = 0;  // the sound they hold
    double LeadIn = 0;   // seconds of silence before the first frame of the part
    double From = 0;     // where the part starts in the source, in seconds (a frame's start)
};

// The frames of `source` (an open file, read from its start) from the one that plays at
// `startMs` to the one that plays at `endMs`, into `target` (an empty file open for writing),
// which is synced. `progress` hears the share done (0 to 1) now and then, and stops the copy
// when it answers false ("Rognage annulé." in Error). Source files hold one MPEG audio layer III
// stream.
TMp3Trim TrimMp3(int source, int target, int64_t startMs, int64_t endMs,
                 const std::function<bool(double)>& progress = {});
