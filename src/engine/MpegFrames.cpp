/*
 * Reads MP3 frame headers and ID3v2 block headers from bytes already in memory, keeping no state;
 * callers must supply 4 bytes for a frame, 10 for a block.
 */
#include "MpegFrames.h"

std::optional<TMpegFrame> LayerThreeFrame(const uint8_t* h) {
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return {};
    const int version = (h[1] >> 3) & 3; // 0: 2.5, 2: 2, 3: 1
    const int layer = (h[1] >> 1) & 3;   // 1: layer III
    const int bitrateIndex = h[2] >> 4;
    const int rateIndex = (h[2] >> 2) & 3;
    const int padding = (h[2] >> 1) & 1;
    // Bitrate index 0 (free format) gives no frame length; these checks also keep the table
    // lookups below within their bounds.
    if (version == 1 || layer != 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return {};
    static constexpr uint16_t mpeg1Kbps[] = {0,   32,  40,  48,  56,  64,  80, 96,
                                             112, 128, 160, 192, 224, 256, 320};
    static constexpr uint16_t mpeg2Kbps[] = {0,  8,  16, 24,  32,  40,  48, 56,
                                             64, 80, 96, 112, 128, 144, 160};
    static constexpr uint32_t mpeg1Rates[] = {44100, 48000, 32000};
    const bool mpeg1 = version == 3;
    TMpegFrame frame;
    frame.Kbps = mpeg1 ? mpeg1Kbps[bitrateIndex] : mpeg2Kbps[bitrateIndex];
    frame.Rate = mpeg1Rates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    frame.Samples = mpeg1 ? 1152 : 576;
    // 128 kbps at 44100 Hz gives 417 bytes after integer division, 418 with padding.
    frame.Bytes = (mpeg1 ? 144000 : 72000) * frame.Kbps / frame.Rate + uint32_t(padding);
    frame.Version = uint8_t(version);
    frame.Mono = (h[3] >> 6) == 3;
    // Bitrate, padding and the CRC bit are left out, so frames of a variable bit rate stream still
    // match.
    frame.StreamBits =
        (uint32_t(h[1] & 0x1E) << 16) | (uint32_t(h[2] & 0x0C) << 8) | uint32_t(h[3] & 0xC0);
    return frame;
}

uint64_t Id3v2BlockBytes(const uint8_t* h) {
    if (h[0] != 'I' || h[1] != 'D' || h[2] != '3' || h[3] == 0xFF || h[4] == 0xFF) return 0;
    if ((h[6] | h[7] | h[8] | h[9]) & 0x80) return 0; // no syncsafe size
    // Seven bits per byte: 0, 0, 2, 1 gives 257, so 267 with the header and no footer.
    const uint64_t body =
        (uint64_t(h[6]) << 21) | (uint64_t(h[7]) << 14) | (uint64_t(h[8]) << 7) | uint64_t(h[9]);
    const bool footer = h[3] == 4 && (h[5] & 0x10);
    return 10 + body + (footer ? 10 : 0);
}

double AverageFrameBytes(const TMpegFrame& frame) {
    return double(frame.Samples / 8) * frame.Kbps * 1000.0 / double(frame.Rate);
}
