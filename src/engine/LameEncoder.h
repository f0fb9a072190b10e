#pragma once

// The encoder's Windows interface, as our own functions over libmp3lame: a 331-byte configuration
// record, streams named by 32-bit handles, chunks of interleaved 16-bit samples, the end-of-stream
// flush and the VBR header written into the finished file. The sink reaches them through the
// entry table of the loaded "library", which stays loaded until its last user is gone.

#include <cstdint>
#include <string>

#pragma pack(push, 1)
struct TLameConfig {
    uint32_t Kind;             // 0: 256, the version-1 layout
    uint32_t StructVersion;    // 4: 1
    uint32_t StructSize;       // 8: 331
    uint32_t SampleRate;       // 12: input rate, Hz
    uint32_t OutputSampleRate; // 16: 0, the encoder chooses
    int32_t Mode;              // 20: 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
    uint32_t BitRate;          // 24: kbit/s (minimum when VBR)
    uint32_t MaxBitRate;       // 28: kbit/s, 0 for the encoder's choice
    int32_t Preset;            // 32
    uint32_t MpegVersion;      // 36
    uint32_t PsyModel;         // 40
    uint32_t Emphasis;         // 44
    int32_t Private;           // 48: booleans are 0 or non-zero
    int32_t Crc;               // 52
    int32_t Copyright;         // 56
    int32_t Original;          // 60
    int32_t WriteVbrHeader;    // 64
    int32_t EnableVbr;         // 68
    int32_t VbrQuality;        // 72: 0 best .. 9
    uint32_t AverageBitRate;   // 76: kbit/s
    int32_t VbrMethod;         // 80: 2 default, 4 average bit rate
    int32_t NoBitReservoir;    // 84
    int32_t StrictIso;         // 88
    uint16_t Quality; // 92: 0 the encoder's default; else low byte 0..9, high byte its complement
    uint8_t Reserved[237]; // 94
};
#pragma pack(pop)
static_assert(sizeof(TLameConfig) == 331, "the configuration record is 331 bytes");

using TBeResult = uint32_t;
constexpr TBeResult BE_ERR_SUCCESSFUL = 0;
constexpr TBeResult BE_ERR_INVALID_FORMAT = 1;
constexpr TBeResult BE_ERR_INVALID_FORMAT_PARAMETERS = 2;
constexpr TBeResult BE_ERR_NO_MORE_HANDLES = 3;
constexpr TBeResult BE_ERR_INVALID_HANDLE = 4;
constexpr uint32_t LameConfigKind = 256;

using THBeStream = uint32_t;

TBeResult beInitStream(const TLameConfig* config, uint32_t* samplesPerChunk,
                       uint32_t* outputBufferSize, THBeStream* stream);
TBeResult beEncodeChunk(THBeStream stream, uint32_t samples, const int16_t* pcm, uint8_t* output,
                        uint32_t* outputBytes);
TBeResult beDeinitStream(THBeStream stream, uint8_t* output, uint32_t* outputBytes);
TBeResult beCloseStream(THBeStream stream);
TBeResult beWriteVBRHeader(const char* fileName);
TBeResult beFlushNoGap(THBeStream stream, uint8_t* output, uint32_t* outputBytes);
TBeResult beWriteInfoTag(THBeStream stream, const char* fileName);

// The entries, resolved by name when the library is loaded.
struct TEncoderEntries {
    decltype(&beInitStream) InitStream = nullptr;
    decltype(&beEncodeChunk) EncodeChunk = nullptr;
    decltype(&beDeinitStream) DeinitStream = nullptr;
    decltype(&beCloseStream) CloseStream = nullptr;
    decltype(&beWriteVBRHeader) WriteVBRHeader = nullptr;
    decltype(&beFlushNoGap) FlushNoGap = nullptr;
    decltype(&beWriteInfoTag) WriteInfoTag = nullptr;
};

// Counted: the library stays loaded while any user holds it. Load returns whether it is loaded.
bool LoadEncoderLibrary();
void UnloadEncoderLibrary();
bool EncoderLibraryLoaded();
// "LAME 3.100": the encoder behind the entries.
std::string EncoderLibraryVersion();
const TEncoderEntries& EncoderEntries();
