#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

// MPEG audio layer III frames as they lie in a file: what a frame header says, and the ID3v2 block
// a file may start with. For code that walks a recording's bytes without decoding them (the
// repair of a cut recording, a cut on frame boundaries).

struct TMpegFrame {
    uint32_t Bytes = 0;   // the whole frame, header included
    uint32_t Samples = 0; // per channel
    uint32_t Rate = 0;    // samples per second
    uint32_t Kbps = 0;
    uint8_t Version = 0; // as coded: 0 MPEG 2.5, 2 MPEG 2, 3 MPEG 1
    bool Mono = false;
    // The header's fields that stay the same from frame to frame of one stream: version, layer,
    // sample rate and channel mode.
    uint32_t StreamBits = 0;
};

// The frame whose 4-byte header starts at `h`; none when these bytes are no layer III header.
std::optional<TMpegFrame> LayerThreeFrame(const uint8_t* h);

// Two frames of one stream (a frame found by chance in audio data seldom is).
inline bool SameStream(const TMpegFrame& a, const TMpegFrame& b) {
    return a.StreamBits == b.StreamBits;
}

// The length of the ID3v2 block whose first 10 bytes are `h` (header, body and footer), 0 when
// they start none.
uint64_t Id3v2BlockBytes(const uint8_t* h);

// The average length of a frame of a constant bit rate stream: frames with and without their
// padding byte alternate so that the stream keeps its rate exactly.
double AverageFrameBytes(const TMpegFrame& frame);
